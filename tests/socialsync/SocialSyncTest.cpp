/*
 * Tests SocialSync's upload of a connected rig's stats and share code: when a rig counts as ready,
 * how the stored fingerprint and last sync time choose between "unchanged", "too-soon" and
 * "synced", what stops a run midway, and the separate repair and clear paths. run() wraps
 * syncDevice and reason() flattens its record into one word, so cases compare strings. The last
 * payload and sync time are stored under keys that syncKey builds from a base and the device type,
 * so rigs of one type share them.
 */
#include "SyncFixture.h"
#include "profiles/ShareCode.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace vorpin::test {
namespace {

using socialsync::LAST_PAYLOAD_KEY;
using socialsync::LAST_SYNC_KEY;
using socialsync::syncKey;
using socialsync::SyncOptions;
using socialsync::SyncRecord;

// The device type whose sync keys stored() reads.
const QString S2 = QStringLiteral("switch2");

class SocialSyncTest : public SyncFixture {
protected:
    // current is the StillCurrent check syncDevice consults between steps; left
    // default-constructed unless a test passes one.
    Result<SyncRecord> run(const rig::RigState& state, bool force = false, socialsync::StillCurrent current = {}) {
        return finish(sync.syncDevice(state, SyncOptions{force, std::move(current)}));
    }
    QString reason(const rig::RigState& state, bool force = false) {
        const auto record = run(state, force);
        EXPECT_TRUE(record.isOk()) << record.error().toStdString();
        // A record that did not upload gives its reason; a failed result gives its error text
        // after the expectation above has flagged it.
        return record ? (record.value().synced ? QStringLiteral("synced") : record.value().reason) : record.error();
    }
    std::optional<QString> stored(const QString& base) const { return store.get(syncKey(base, S2)); }
};

TEST_F(SocialSyncTest, NothingGoesUpUntilTheRigAndSessionAreReady) {
    claim();
    // Drops the claim's calls so the last check counts only what the not-ready runs sent.
    backend.calls.clear();
    const struct {
        const char* what;
        std::function<void(rig::RigState&)> change;
    } cases[] = {
        {"not connected", [](rig::RigState& s) { s.connected = false; }},
        {"no type", [](rig::RigState& s) { s.deviceType.reset(); }},
        {"link identity still arriving", [](rig::RigState& s) { s.linkA3 = 4; }},
        {"no serial", [](rig::RigState& s) { s.linkSerial.reset(); }},
        {"blank serial", [](rig::RigState& s) { s.linkSerial = QStringLiteral("  "); }},
        {"post-connect reads running", [](rig::RigState& s) { s.postConnectSyncing = true; }},
        {"custom profile before its curve", [](rig::RigState& s) { s.profileModes[3] = 241; }},
        {"custom profile with an empty curve",
         [](rig::RigState& s) {
             s.profileModes[3] = 241;
             s.profileCustomCurves[3] = {};
         }},
    };
    for (const auto& c : cases) {
        rig::RigState state = linkedRig();
        c.change(state);
        // force skips the interval wait but never readiness.
        for (bool force : {false, true})
            EXPECT_EQ(reason(state, force), QStringLiteral("not-ready")) << c.what << (force ? " (forced)" : "");
    }
    backend.userId.reset();
    // With no session even a forced run is not-ready.
    EXPECT_EQ(reason(linkedRig(), true), QStringLiteral("not-ready")) << "no session";
    EXPECT_TRUE(backend.calls.isEmpty());

    backend.userId = QStringLiteral("user-1");
    rig::RigState withCurve = linkedRig();
    // Mode 241, the custom case above, is ready once its curve holds points.
    withCurve.profileModes[3] = 241;
    withCurve.profileCustomCurves[3] = {{400, 0}, {450, 30}};
    EXPECT_EQ(reason(withCurve), QStringLiteral("synced")) << "the curve arrived";
}

TEST_F(SocialSyncTest, AnUploadWritesStatsThenShareCodeAndRemembersIt) {
    const QString id = claim();
    const rig::RigState state = linkedRig();
    // Taken before the run: the stored sync time must be the start of the upload, not its end.
    const QDateTime started = clock.localDateTime();
    const auto record = run(state);
    ASSERT_TRUE(record.isOk());
    // Uploaded, with the claimed device id and an empty reason.
    EXPECT_EQ(record.value(), (SyncRecord{true, id, {}}));
    EXPECT_EQ(backend.stats.value(id), (QJsonObject{{"device_id", id},
                                                    {"total_cycles", 120},
                                                    {"most_in_day", 9},
                                                    {"charge_cycles", 30},
                                                    {"total_seconds", 7200},
                                                    {"fav_temp", 420},
                                                    {"fav_profile", 161},
                                                    {"fav_hold", 25}}));
    EXPECT_EQ(backend.devices[0].shareCode.toString(), socialsync::buildShareCode(state));
    // profilesUpdatedAt is an ISO timestamp with milliseconds set during the run, so it falls
    // after started and no later than now.
    const QDateTime written = QDateTime::fromString(backend.devices[0].profilesUpdatedAt.toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(written > started && written <= clock.localDateTime());
    // The fingerprint covers both the state and its share code; later runs compare against it to
    // report "unchanged".
    EXPECT_EQ(stored(LAST_PAYLOAD_KEY), socialsync::uploadFingerprint(state, socialsync::buildShareCode(state)));
    EXPECT_EQ(stored(LAST_SYNC_KEY), QString::number(started.toMSecsSinceEpoch()))
        << "the interval counts from the start";
    // Only writes are kept, and their order shows the stats go in before the share code.
    const QStringList writes = backend.calls.filter(QRegularExpression("upsert|update"));
    EXPECT_EQ(writes, (QStringList{"upsertDeviceStats", "updateDevice"}));

    backend.calls.clear();
    // An identical state matches the stored fingerprint and skips the backend altogether.
    EXPECT_EQ(reason(state), QStringLiteral("unchanged"));
    EXPECT_TRUE(backend.calls.isEmpty()) << "an unchanged rig costs no request";
}

TEST_F(SocialSyncTest, ProfileEditsWaitOutTheIntervalGrownCountersGoAtOnce) {
    claim();
    // 1000 ms is inside the interval and 300000 ms past it; a rise in heating cycles or heating
    // time goes at once, a charge cycle alone waits, and force sends even an unchanged rig.
    const struct {
        const char* what;
        std::function<void(rig::RigState&)> change;
        qint64 afterMs;
        bool force;
        const char* expected;
    } cases[] = {
        {"profile edit soon after", [](rig::RigState& s) { s.profileTemps[2] = 500; }, 1000, false, "too-soon"},
        {"profile edit after the interval", [](rig::RigState& s) { s.profileTemps[2] = 500; }, 300000, false, "synced"},
        {"one more session", [](rig::RigState& s) { ++s.stats->totalHeatingCycles; }, 1000, false, "synced"},
        {"more heating time", [](rig::RigState& s) { s.stats->totalTimeSeconds += 20; }, 1000, false, "synced"},
        {"only a charge cycle", [](rig::RigState& s) { ++s.stats->totalChargeCycles; }, 1000, false, "too-soon"},
        {"forced profile edit", [](rig::RigState& s) { s.profileTemps[2] = 500; }, 1000, true, "synced"},
        {"forced, unchanged", [](rig::RigState&) {}, 1000, true, "synced"},
        {"unchanged after the interval", [](rig::RigState&) {}, 300000, false, "unchanged"},
    };
    for (const auto& c : cases) {
        // Forgetting the sync state and re-claiming gives each case a fresh baseline upload at its
        // start time.
        sync.clearSyncState();
        claim();
        ASSERT_EQ(reason(linkedRig()), QStringLiteral("synced"));
        clock.advance(c.afterMs);
        rig::RigState state = linkedRig();
        c.change(state);
        EXPECT_EQ(reason(state, c.force), QString::fromLatin1(c.expected)) << c.what;
        backend.stats.clear(); // each case starts from the rig's own totals
    }
}

TEST_F(SocialSyncTest, TheFirstUploadWithStatsReadyGoesUpAtOnce) {
    claim();
    rig::RigState early = linkedRig();
    // No stats yet: the upload still goes, carrying only the share code.
    early.stats.reset();
    EXPECT_EQ(reason(early), QStringLiteral("synced"));
    EXPECT_EQ(backend.count("upsertDeviceStats"), 0) << "no stats row before the rig sent its stats";
    clock.advance(1000);
    // Only 1000 ms later, yet it goes: stats becoming ready counts like grown counters.
    EXPECT_EQ(reason(linkedRig()), QStringLiteral("synced"));
    EXPECT_EQ(backend.count("upsertDeviceStats"), 1);
}

TEST_F(SocialSyncTest, TwoRigsOfOneTypeShareTheLastUpload) {
    claim();
    rig::RigState second = linkedRig(2);
    // A second serial of the same type, with lower counters than the first rig's 120 cycles and
    // 7200 seconds.
    second.linkSerial = QStringLiteral("SW2-999");
    second.stats->totalHeatingCycles = 50;
    second.stats->totalTimeSeconds = 3000;
    claim(second);
    ASSERT_EQ(reason(linkedRig()), QStringLiteral("synced"));
    clock.advance(1000);
    // The shared fingerprint and time come from the first rig, so 50 cycles is not growth and the
    // interval applies.
    EXPECT_EQ(reason(second), QStringLiteral("too-soon")) << "fewer counts than the first rig's";
    // 121 beats the stored 120, so the grown-counter rule lets it go at once.
    second.stats->totalHeatingCycles = 121;
    EXPECT_EQ(reason(second), QStringLiteral("synced"));
    // Each rig still has its own stats row despite the shared keys.
    EXPECT_EQ(backend.stats.size(), 2);
}

TEST_F(SocialSyncTest, ALinkChangeMidwayStopsBeforeTheNextWrite) {
    const struct {
        const char* changedAfter;
        QStringList writes;
    } cases[] = {
        {"findDevice", {}},
        {"upsertDeviceStats", {QStringLiteral("upsertDeviceStats")}},
    };
    for (const auto& c : cases) {
        sync.clearSyncState();
        backend.devices.clear();
        backend.stats.clear();
        claim();
        backend.calls.clear();
        setRig(linkedRig(1));
        // The hook swaps in connection 2 right after the named call, so the StillCurrent check
        // fails from then on.
        backend.afterCall = [&](const QString& call) {
            if (call == QLatin1String(c.changedAfter))
                setRig(linkedRig(2)); // the other rig's link replaced this one
        };
        // Forced so the interval cannot stop it before the link change does.
        const auto record = run(linkedRig(1), true, [this] { return controller.getState().connectionId == 1; });
        backend.afterCall = nullptr;
        EXPECT_EQ(record.value().reason, QStringLiteral("rig-changed")) << c.changedAfter;
        EXPECT_EQ(backend.calls.filter(QRegularExpression("upsert|update")), c.writes) << c.changedAfter;
        // A stopped run stores no fingerprint, so the next run uploads in full.
        EXPECT_FALSE(stored(LAST_PAYLOAD_KEY)) << c.changedAfter;
    }
}

TEST_F(SocialSyncTest, ARefusedUploadKeepsTheLastFingerprintAndTriesAgain) {
    const QString id = claim();
    ASSERT_EQ(reason(linkedRig()), QStringLiteral("synced"));
    const auto before = stored(LAST_PAYLOAD_KEY);
    const auto beforeTime = stored(LAST_SYNC_KEY);

    // The rig was reset: its totals went down, which the backend refuses outside a repair.
    rig::RigState reset = linkedRig();
    // Lower totals than the 120 cycles already stored.
    reset.stats->totalHeatingCycles = 3;
    reset.stats->totalTimeSeconds = 100;
    // Past the interval, so the run reaches the backend instead of waiting.
    clock.advance(300000);
    const auto refused = run(reset);
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.error(), QStringLiteral("The rig reports fewer sessions or less heating time than before. If it "
                                              "was reset, use Fix stats. (P0001)"));
    EXPECT_EQ(stored(LAST_PAYLOAD_KEY), before);
    EXPECT_EQ(stored(LAST_SYNC_KEY), beforeTime);
    EXPECT_FALSE(run(reset).isOk()) << "the next run tries the whole upload again";
    // One from the first sync and one for each refused run: the refused payload was never stored,
    // so nothing skips the retry.
    EXPECT_EQ(backend.count("upsertDeviceStats"), 3);

    // A failed share-code write after the stats went in also leaves both keys alone.
    backend.failures.insert(QStringLiteral("updateDevice"), FakeDeviceBackend::error("offline", ""));
    rig::RigState grown = linkedRig();
    ++grown.stats->totalHeatingCycles;
    // The stats write succeeds here and the share-code write fails, and the fingerprint still
    // stays at the last full upload.
    EXPECT_EQ(run(grown).error(), QStringLiteral("offline"));
    EXPECT_EQ(stored(LAST_PAYLOAD_KEY), before);
    backend.failures.clear();
    // With the failure gone the whole upload goes again and the stats row ends at 121.
    EXPECT_EQ(reason(grown), QStringLiteral("synced"));
    EXPECT_EQ(backend.stats.value(id).value("total_cycles").toInt(), 121);
}

TEST_F(SocialSyncTest, NotYoursWithoutAClaim) {
    // No claim on this rig: the run stops as not-yours before any device exists.
    EXPECT_EQ(reason(linkedRig()), QStringLiteral("not-yours"));
    EXPECT_TRUE(backend.devices.isEmpty()) << "an unclaimed rig is never created";
    EXPECT_FALSE(stored(LAST_PAYLOAD_KEY));
}

// Traced slot by slot: slot 1 in mode 241 goes as 5 with its curve; slot 2, with no hold time,
// shows 30; slots 3 (no mode) and 4 (mode 999) show 0; slot 5, with no temperature, is left out;
// slot 2's curve is dropped because its mode is not Custom.
TEST_F(SocialSyncTest, ShareCodeAndFingerprintFollowTheRigsProfiles) {
    rig::RigState state = linkedRig();
    state.profileTemps.remove(5);
    state.profileHoldTimes.remove(2);
    state.profileModes.remove(3);
    state.profileModes[4] = 999;
    state.profileModes[1] = 241;
    state.profileCustomCurves[1] = {{400, 0}, {500, 45}};
    state.profileCustomCurves[2] = {{300, 0}}; // not Custom: not shared
    profiles::ShareCodeSlots expected;
    expected[0] = profiles::SharedProfile{410, 21, 5, rig::Curve{{400, 0}, {500, 45}}};
    expected[1] = profiles::SharedProfile{420, 30, 0, std::nullopt};
    expected[2] = profiles::SharedProfile{430, 23, 0, std::nullopt};
    expected[3] = profiles::SharedProfile{440, 24, 0, std::nullopt};
    const QString code = socialsync::buildShareCode(state);
    EXPECT_EQ(code, profiles::encodeShareCode(expected));

    EXPECT_EQ(socialsync::uploadFingerprint(state, code),
              QStringLiteral("{\"shareCode\":\"%1\",\"type\":\"switch2\",\"statsReady\":true,\"cycles\":120,\"day\":9,"
                             "\"charge\":30,\"secs\":7200,\"favTemp\":420,\"favProfile\":161,\"favHold\":25}")
                  .arg(code));
    // Zero heating time marks the stats not ready, and cycles and secs then go as 0 while day,
    // charge and the favourites keep their values.
    state.stats->totalTimeSeconds = 0;
    EXPECT_EQ(socialsync::uploadFingerprint(state, code),
              QStringLiteral("{\"shareCode\":\"%1\",\"type\":\"switch2\",\"statsReady\":false,\"cycles\":0,\"day\":9,"
                             "\"charge\":30,\"secs\":0,\"favTemp\":420,\"favProfile\":161,\"favHold\":25}")
                  .arg(code));
    state.stats.reset();
    // With no stats at all every counter is 0 and the favourites are null.
    EXPECT_EQ(socialsync::uploadFingerprint(state, code),
              QStringLiteral("{\"shareCode\":\"%1\",\"type\":\"switch2\",\"statsReady\":false,\"cycles\":0,\"day\":0,"
                             "\"charge\":0,\"secs\":0,\"favTemp\":null,\"favProfile\":null,\"favHold\":null}")
                  .arg(code));
}

TEST_F(SocialSyncTest, RepairSetsTheStatsFromTheConnectedRigOnly) {
    const QString id = claim();
    const struct {
        const char* what;
        std::function<void(rig::RigState&)> change;
        QString deviceId;
        bool current;
        const char* error;
    } refusals[] = {
        {"not connected", [](rig::RigState& s) { s.connected = false; }, id, true, "Connect this rig first."},
        {"no type yet", [](rig::RigState& s) { s.deviceType.reset(); }, id, true, "Connect this rig first."},
        {"identity incomplete", [](rig::RigState& s) { s.linkA3 = 2; }, id, true,
         "The rig hasn't finished sending its stats. Give it a few seconds and try again."},
        {"stats not ready", [](rig::RigState& s) { s.stats->totalTimeSeconds = 0; }, id, true,
         "The rig hasn't finished sending its stats. Give it a few seconds and try again."},
        {"another rig", [](rig::RigState&) {}, QStringLiteral("dev-other"), true,
         "That isn't the rig you're connected to. Connect it, then press Fix stats on it."},
        {"link changed", [](rig::RigState&) {}, id, false, "The rig disconnected. Reconnect it and try again."},
    };
    // Each refusal comes from a local check, which is why no repair request is counted afterwards.
    for (const auto& c : refusals) {
        rig::RigState state = linkedRig();
        c.change(state);
        const bool current = c.current;
        EXPECT_EQ(finish(sync.repairStats(state, c.deviceId, [current] { return current; })).error(),
                  QString::fromUtf8(c.error))
            << c.what;
    }
    EXPECT_EQ(backend.count("repairDeviceStats"), 0);
    // A passing repair sends the same figures as a normal stats upload, under p_ names, for the
    // given device id.
    ASSERT_TRUE(finish(sync.repairStats(linkedRig(), id, [] { return true; })).isOk());
    EXPECT_EQ(backend.lastRepair, (QJsonObject{{"p_device_id", id},
                                               {"p_total_cycles", 120},
                                               {"p_most_in_day", 9},
                                               {"p_charge_cycles", 30},
                                               {"p_total_seconds", 7200},
                                               {"p_fav_temp", 420},
                                               {"p_fav_profile", 161},
                                               {"p_fav_hold", 25}}));
}

TEST_F(SocialSyncTest, ClearingForgetsEveryUploadAndTheClaimedList) {
    int cleared = 0;
    // The counter shows clearSyncState calls the registered callback exactly once.
    sync.setOnClear([&cleared] { ++cleared; });
    claim();
    for (const QString& type : {QStringLiteral("switch2"), QStringLiteral("switchgo")}) {
        // Keys for a second type are seeded too, to show clearing reaches every type, not just the
        // current one.
        store.set(syncKey(LAST_PAYLOAD_KEY, type), QStringLiteral("{}"));
        store.set(syncKey(LAST_SYNC_KEY, type), QStringLiteral("1"));
    }
    sync.clearSyncState();
    for (const QString& type : {QStringLiteral("switch2"), QStringLiteral("switchgo")}) {
        EXPECT_FALSE(store.get(syncKey(LAST_PAYLOAD_KEY, type)));
        EXPECT_FALSE(store.get(syncKey(LAST_SYNC_KEY, type)));
    }
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(devices.readList(social::CLAIMED_RIGS_KEY).isEmpty());
}

} // namespace
} // namespace vorpin::test
