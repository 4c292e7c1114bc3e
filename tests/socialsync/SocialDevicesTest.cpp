/*
 * Tests the serial and name fingerprint helpers and SocialDevices, which keeps claimed and ignored
 * rig lists in the fixture store and uses the fake backend to match, find, own, list, rename and
 * remove devices. Fingerprints are pinned by fixed vectors and must not change with case or extra
 * whitespace. Tests use the fixture's claim() to own a device first, and TaskProbe with the manual
 * clock to start overlapping calls and count the backend requests they cause.
 */
#include "SyncFixture.h"
#include "social/DeviceKeys.h"

#include <QJsonDocument>

namespace vorpin::test {
namespace {

using social::deviceFingerprint;
using social::serialFingerprint;

// Vectors worked out independently of this code (SHA-256 of the salted text, first 16 digits).
TEST(DeviceKeys, SerialAndNameKeysMatchFixedVectors) {
    EXPECT_EQ(serialFingerprint(QStringLiteral("SW2-000123")), QStringLiteral("s:7c81b80f6f63ceb3"));
    // Case and surrounding spaces do not change the serial key.
    EXPECT_EQ(serialFingerprint(QStringLiteral("  sw2-000123 ")), QStringLiteral("s:7c81b80f6f63ceb3"));
    // A non-ASCII serial still gives a key.
    EXPECT_EQ(serialFingerprint(QStringLiteral("ü1")), QStringLiteral("s:763a5f31adda7b68"));
    EXPECT_EQ(deviceFingerprint(QStringLiteral("My Rig"), QStringLiteral("switch2")),
              QStringLiteral("e155e38e919a46f9"));
    // Names ignore case and fold inner runs of spaces and tabs.
    EXPECT_EQ(deviceFingerprint(QStringLiteral("  my   RIG\t"), QStringLiteral("switch2")),
              QStringLiteral("e155e38e919a46f9"));
    // The device type is part of the name key, so one name on two types gives two keys.
    EXPECT_EQ(deviceFingerprint(QStringLiteral("My Rig"), QStringLiteral("switchgo")),
              QStringLiteral("5d40f8e88df962a2"));
}

TEST(DeviceKeys, BlankOrMissingGivesNoKey) {
    // Missing, null and whitespace-only inputs all give no key rather than a hash of nothing.
    for (const std::optional<QString>& blank :
         {std::optional<QString>(), std::optional(QString()), std::optional(QStringLiteral(" \t "))}) {
        EXPECT_FALSE(serialFingerprint(blank));
        EXPECT_FALSE(deviceFingerprint(blank, QStringLiteral("switch2")));
    }
}

class SocialDevicesTest : public SyncFixture {
protected:
    // Dereferenced without a check, so linkedRig() must carry a full identity.
    social::RigIdentity rig() const { return *socialsync::linkIdentity(linkedRig()); }
};

TEST_F(SocialDevicesTest, ListsAreReadTolerantly) {
    // Only a top-level JSON array is read; within it only strings are kept and a repeated "s:1"
    // folds into one set entry, so numbers, null, objects and nested arrays are dropped.
    const struct {
        const char* stored;
        QSet<QString> expected;
    } cases[] = {
        {"", {}},
        {"not json", {}},
        {"{\"a\":1}", {}},
        {"\"s:1\"", {}},
        {"[\"s:1\", 7, null, {\"x\":1}, [\"s:2\"], \"s:3\", \"s:1\"]", {QStringLiteral("s:1"), QStringLiteral("s:3")}},
    };
    for (const auto& c : cases) {
        // Raw text goes straight into the store so each malformed form reaches readList as
        // written.
        store.set(social::CLAIMED_RIGS_KEY, QString::fromUtf8(c.stored));
        EXPECT_EQ(devices.readList(social::CLAIMED_RIGS_KEY), c.expected) << c.stored;
    }
}

TEST_F(SocialDevicesTest, ClaimingKeepsWhatAMalformedListHeld) {
    // Claiming adds to what the tolerant read recovers instead of starting over, so s:keep
    // survives beside the new serial key.
    store.set(social::CLAIMED_RIGS_KEY, QStringLiteral("[\"s:keep\", 42, false]"));
    claim();
    EXPECT_EQ(devices.readList(social::CLAIMED_RIGS_KEY),
              (QSet<QString>{QStringLiteral("s:keep"), *serialFingerprint(linkedRig().linkSerial)}));
}

TEST_F(SocialDevicesTest, OverlappingMatchesOfOneRigShareOneCall) {
    // The two matches of one rig overlap and share one request; the third differs only in type, so
    // it is a separate key with its own call, two in all.
    TaskProbe<Result<QString>> first(devices.matchDevice(rig()));
    TaskProbe<Result<QString>> second(devices.matchDevice(rig()));
    social::RigIdentity other = rig();
    other.type = QStringLiteral("switchgo");
    TaskProbe<Result<QString>> third(devices.matchDevice(other));
    // Half a second lets all three in-flight matches end.
    clock.advance(500);
    ASSERT_TRUE(first.done() && second.done() && third.done());
    EXPECT_EQ(backend.count("matchDevice"), 2);
    EXPECT_EQ(first.value().value(), second.value().value());
    EXPECT_NE(first.value().value(), third.value().value());
    // Once it ended, a new match calls again.
    finish(devices.matchDevice(rig()));
    EXPECT_EQ(backend.count("matchDevice"), 3);
}

// One failing call reaches both waiters, each getting the message and code joined as "message
// (code)".
TEST_F(SocialDevicesTest, AFailedSharedMatchFailsEveryWaiter) {
    backend.failures.insert(QStringLiteral("matchDevice"), FakeDeviceBackend::error("boom", "XX000"));
    TaskProbe<Result<QString>> first(devices.matchDevice(rig()));
    TaskProbe<Result<QString>> second(devices.matchDevice(rig()));
    clock.advance(500);
    EXPECT_EQ(first.value().error(), QStringLiteral("boom (XX000)"));
    EXPECT_EQ(second.value().error(), QStringLiteral("boom (XX000)"));
    EXPECT_EQ(backend.count("matchDevice"), 1);
}

// A blank serial is refused locally: match errors with a message, find reports none, and neither
// reaches the backend.
TEST_F(SocialDevicesTest, NoSerialIsNeverMatchedOrFound) {
    social::RigIdentity noSerial = rig();
    noSerial.serial = QStringLiteral("  ");
    EXPECT_EQ(finish(devices.matchDevice(noSerial)).error(),
              QStringLiteral("This rig hasn't reported its serial yet."));
    EXPECT_FALSE(finish(devices.findDevice(noSerial)).value());
    EXPECT_TRUE(backend.calls.isEmpty());
}

// Only PGRST202 turns into an empty success; any other error, such as 42501, comes back as an
// error.
TEST_F(SocialDevicesTest, FindDeviceTreatsAMissingProcedureAsNone) {
    backend.failures.insert(QStringLiteral("findDevice"),
                            FakeDeviceBackend::error("Could not find the function", "PGRST202"));
    const auto found = finish(devices.findDevice(rig()));
    ASSERT_TRUE(found.isOk());
    EXPECT_FALSE(found.value());
    backend.failures.insert(QStringLiteral("findDevice"), FakeDeviceBackend::error("denied", "42501"));
    EXPECT_EQ(finish(devices.findDevice(rig())).error(), QStringLiteral("denied (42501)"));
}

TEST_F(SocialDevicesTest, OwnershipFindsOrReattachesOnlyRigsClaimedHere) {
    // Ownership never creates a device for a rig with no local claim.
    EXPECT_FALSE(finish(devices.ownedDevice(rig())).value());
    EXPECT_EQ(backend.count("matchDevice"), 0) << "a rig never claimed here is never created";

    const QString id = claim();
    // Once claimed, ownedDevice returns the claimed id.
    EXPECT_EQ(finish(devices.ownedDevice(rig())).value(), id);

    // The device went from the account (removed elsewhere): claimed here, so it comes back.
    backend.devices.clear();
    // The claimed list is what lets a vanished device be recreated, under a new id.
    const auto back = finish(devices.ownedDevice(rig())).value();
    ASSERT_TRUE(back);
    EXPECT_NE(*back, id);

    // Emptied list: found devices stay owned, others don't come back.
    devices.clearClaimedRigs();
    // findDevice still sees the device on the account, so it stays owned without the list.
    EXPECT_EQ(finish(devices.ownedDevice(rig())).value(), back);
    backend.devices.clear();
    // Neither on the list nor on the account: none, and nothing is created.
    EXPECT_FALSE(finish(devices.ownedDevice(rig())).value());
}

TEST_F(SocialDevicesTest, IgnoringForTheRunOrForGoodAndClaimingUndoesIt) {
    const auto serial = rig().serial;
    EXPECT_FALSE(devices.isRigIgnored(serial));
    // false keeps the ignore in memory only: nothing goes to the store, and another SocialDevices
    // over the same store does not see it.
    devices.ignoreRig(serial, false);
    EXPECT_TRUE(devices.isRigIgnored(serial));
    EXPECT_FALSE(store.get(social::IGNORED_RIGS_KEY));
    {
        social::SocialDevices nextRun{backend, store};
        EXPECT_FALSE(nextRun.isRigIgnored(serial));
    }
    // A lowercase, space-padded serial hits the same key, and true writes it to the store where
    // the next instance reads it.
    devices.ignoreRig(QStringLiteral(" sw2-000123"), true);
    social::SocialDevices nextRun{backend, store};
    EXPECT_TRUE(nextRun.isRigIgnored(serial));

    // Claiming lifts the ignore and removes the entry from the stored list.
    finish(nextRun.claimRig(rig()));
    EXPECT_FALSE(nextRun.isRigIgnored(serial));
    EXPECT_TRUE(nextRun.readList(social::IGNORED_RIGS_KEY).isEmpty());
    // A missing serial adds nothing to the list.
    devices.ignoreRig(std::nullopt, true);
    EXPECT_TRUE(nextRun.readList(social::IGNORED_RIGS_KEY).isEmpty());
}

TEST_F(SocialDevicesTest, ListsTheAccountsRigsFromAnyStatsShape) {
    const QString id = claim();
    // total_cycles arrives as the string "120" yet reads as 120.
    backend.stats.insert(id, QJsonObject{{QStringLiteral("total_cycles"), QStringLiteral("120")},
                                         {QStringLiteral("total_seconds"), 7200}});
    auto rigs = finish(devices.listDevices()).value();
    ASSERT_EQ(rigs.size(), 1);
    EXPECT_EQ(rigs[0].id, id);
    EXPECT_EQ(rigs[0].deviceType, QStringLiteral("switch2"));
    EXPECT_EQ(rigs[0].totalCycles, 120);
    EXPECT_EQ(rigs[0].totalSeconds, 7200);

    const struct {
        const char* stats;
        qint64 cycles;
    } shapes[] = {{"[{\"total_cycles\": 5, \"total_seconds\": 1}]", 5},
                  {"[]", 0},
                  {"null", 0},
                  {"{\"total_cycles\": \"lots\"}", 0}};
    for (const auto& s : shapes) {
        QJsonObject row{{QStringLiteral("id"), QStringLiteral("d")}};
        // Bracketing makes every shape a parsable JSON document; first() takes the value back out.
        row.insert(QStringLiteral("device_stats"),
                   QJsonDocument::fromJson(QByteArray("[") + s.stats + "]").array().first());
        EXPECT_EQ(social::claimedRigFromRow(row).totalCycles, s.cycles) << s.stats;
    }

    // The embedded part refused: the same read without it, the rigs at 0.
    backend.failures.insert(QStringLiteral("readDevices"), FakeDeviceBackend::error("no relation", "PGRST200"));
    rigs = finish(devices.listDevices()).value();
    ASSERT_EQ(rigs.size(), 1);
    EXPECT_EQ(rigs[0].totalCycles, 0);
    // Without a session the list is empty rather than an error.
    backend.userId.reset();
    EXPECT_TRUE(finish(devices.listDevices()).value().isEmpty());
}

TEST_F(SocialDevicesTest, RenameTrimsCutsAndClears) {
    const QString id = claim();
    // Names are trimmed, cut to 40 characters (45 x's become 40), and a whitespace-only name
    // clears the nickname to null.
    const struct {
        QString typed;
        QJsonValue stored;
    } cases[] = {
        {QStringLiteral("  Desk  "), QStringLiteral("Desk")},
        {QString(45, u'x'), QString(40, u'x')},
        {QStringLiteral("   "), QJsonValue::Null},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(finish(devices.renameSlot(id, c.typed)).isOk());
        EXPECT_EQ(backend.devices[0].nickname, c.stored) << c.typed.toStdString();
    }
}

TEST_F(SocialDevicesTest, RemovingOneRigEmptiesTheClaimedList) {
    const QString id = claim();
    // An unrelated s:other entry sits next to this rig's key to show that removal clears the whole
    // list, not one entry.
    store.set(social::CLAIMED_RIGS_KEY, QStringLiteral("[\"s:other\",\"") + *serialFingerprint(rig().serial) + "\"]");
    backend.failures.insert(QStringLiteral("deleteDevice"), FakeDeviceBackend::error("offline", ""));
    // A failing delete reports the backend text alone, since its code is empty.
    EXPECT_EQ(finish(devices.removeSlot(id)).error(), QStringLiteral("offline"));
    EXPECT_EQ(devices.readList(social::CLAIMED_RIGS_KEY).size(), 2) << "nothing forgotten when the delete failed";
    backend.failures.clear();
    // Once the delete succeeds, the device is gone and the list is empty, s:other included.
    ASSERT_TRUE(finish(devices.removeSlot(id)).isOk());
    EXPECT_TRUE(backend.devices.isEmpty());
    EXPECT_TRUE(devices.readList(social::CLAIMED_RIGS_KEY).isEmpty());
}

} // namespace
} // namespace vorpin::test
