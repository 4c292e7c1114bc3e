/*
 * Tests the profile writer and the share importer against a fake rig on a virtual clock. Each
 * import is a coroutine that a harness drives step by step until it yields a result. The expected
 * write times show the pauses between writes. The recorded reads show the verification loop and
 * when it stops. The share importer tests sit the importer on the same harness and check the JSON
 * state it reports after each run.
 */
#include "profiles/ProfileWriter.h"
#include "profiles/HeatModes.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileOps.h"
#include "profiles/ShareCode.h"
#include "profiles/ShareImporter.h"
#include "profiles/TestPrinters.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Spawn.h"
#include "runtime/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorpin;
using namespace vorpin::profiles;

namespace {

// A rig on the virtual clock: records each write with its time, can refuse one operation, and
// reports written values back only when told to confirm (optionally from the nth read on).
class FakeRig final : public ProfileOps {
public:
    explicit FakeRig(const Scheduler& clock) : clock_(clock) {}

    // Each setter hands write() a label for the log and a lambda that records the value for later
    // reads. The lambda is called before write() returns, so capturing by reference is enough.
    QCoro::Task<bool> setProfileTemperature(int profile, int tempF) override {
        co_return write(
            QStringLiteral("temp %1 %2").arg(profile).arg(tempF), [&](ReportedProfile& r) { r.temperature = tempF; },
            profile);
    }
    QCoro::Task<bool> setProfileMode(int profile, int modeCode) override {
        co_return write(
            QStringLiteral("mode %1 %2").arg(profile).arg(modeCode), [&](ReportedProfile& r) { r.modeCode = modeCode; },
            profile);
    }
    QCoro::Task<bool> setHoldTime(int seconds, int profile) override {
        co_return write(
            QStringLiteral("hold %1 %2").arg(profile).arg(seconds), [&](ReportedProfile& r) { r.holdTime = seconds; },
            profile);
    }
    // The apply step is empty, so a curve is logged but never reported back and plays no part in
    // verification.
    QCoro::Task<bool> setProfileCustomCurve(int profile, Curve curve) override {
        co_return write(
            QStringLiteral("curve %1 %2 points").arg(profile).arg(curve.size()), [](ReportedProfile&) {}, profile);
    }
    // Every call is logged with the current virtual time, counting this one. With confirmFromRead
    // = 10, reads 1 to 9 return an empty profile and read 10 returns what was written.
    ReportedProfile reportedProfile(int profile) const override {
        reads.push_back(clock_.nowMs());
        return int(reads.size()) >= confirmFromRead ? written_.value(profile) : ReportedProfile{};
    }

    QString refuse;          // the operation ("temp", "mode", ...) that fails
    int confirmFromRead = 1; // reads before this one see nothing written
    bool confirms = true;
    std::vector<std::pair<qint64, QString>> writes;
    mutable std::vector<qint64> reads;

private:
    // Every attempt is logged, refused ones too, so writes.size() counts the attempts up to and
    // including the failing one. A refusal matches on the label's first word plus a space, and an
    // empty refuse matches nothing. With confirms off, the write still succeeds but nothing
    // becomes visible to reportedProfile.
    template <class Apply> bool write(const QString& what, Apply apply, int profile) {
        writes.push_back({clock_.nowMs(), what});
        if (what.startsWith(refuse + u' ') && !refuse.isEmpty())
            return false;
        if (confirms)
            apply(written_[profile]);
        return true;
    }

    const Scheduler& clock_;
    QHash<int, ReportedProfile> written_;
};

struct ImportRun {
    std::optional<bool> result;
    QStringList progress;
};

QCoro::Task<> runImport(ProfileWriter& writer, ProfileImport profile, ImportRun& run) {
    ProgressFn progress = [&run](const QString& line) { run.progress.append(line); };
    run.result = co_await writer.importProfile(std::move(profile), progress);
}

// Members are initialised in declaration order, so the clock and store exist before the objects
// that take references to them.
struct Harness {
    VirtualScheduler clock;
    KeyValueStore store;
    HoldDurations holdDurations{store, clock};
    FakeRig rig{clock};
    ProfileWriter writer{rig, holdDurations, clock};

    // Runs queued clock events until the import yields a result or nothing is left to run. If the
    // queue empties first, result stays empty and the caller's EXPECT_EQ against true or false
    // fails.
    ImportRun import(ProfileImport profile) {
        ImportRun run;
        spawn(runImport(writer, std::move(profile), run), QStringLiteral("import"));
        while (!run.result && clock.runNext()) {
        }
        return run;
    }
};

const Curve CURVE{{400, 0}, {450, 15}};

} // namespace

TEST(ProfileWriter, WritesEachPartWithPausesThenVerifies) {
    Harness h;
    const ImportRun run = h.import({3, 480, MODE_CUSTOM, 45, CURVE});
    EXPECT_EQ(run.result, true);
    // Writes are spaced 300 ms apart: temp at 0, mode at 300, hold at 600, curve at 900.
    const std::vector<std::pair<qint64, QString>> expectedWrites{
        {0, QStringLiteral("temp 3 480")},
        {300, QStringLiteral("mode 3 241")},
        {600, QStringLiteral("hold 3 45")},
        {900, QStringLiteral("curve 3 2 points")},
    };
    EXPECT_EQ(h.rig.writes, expectedWrites);
    EXPECT_EQ(h.rig.reads, (std::vector<qint64>{1700})) << "500 ms after the curve, then 300 ms before the first check";
    EXPECT_EQ(run.progress,
              (QStringList{QStringLiteral("Writing profile 3 temp..."), QStringLiteral("Writing profile 3 mode..."),
                           QStringLiteral("Writing profile 3 hold time..."),
                           QStringLiteral("Writing profile 3 curve..."), QStringLiteral("Verifying profile 3...")}));
    // The hold time is also stored per slot in HoldDurations once it has been written.
    EXPECT_EQ(h.holdDurations.holdDuration(3), 45);
}

TEST(ProfileWriter, ClampsTemperatureAndHoldTimeAndVerifiesAgainstTheClampedValues) {
    struct Case {
        int temperature, holdTime, writtenTemp, writtenHold;
    };
    // Temperature is clamped to 250–650 and the hold to 0–90, so 700/120 is written as 650/90 and
    // 100/−5 as 250/0. The 250/0 case checks that values already at the lower bounds pass through
    // unchanged.
    for (const Case c : {Case{700, 120, 650, 90}, Case{100, -5, 250, 0}, Case{250, 0, 250, 0}}) {
        Harness h;
        const ImportRun run = h.import({1, c.temperature, MODE_STEADY, c.holdTime, {}});
        EXPECT_EQ(run.result, true);
        ASSERT_EQ(h.rig.writes.size(), 3u);
        EXPECT_EQ(h.rig.writes[0].second, QStringLiteral("temp 1 %1").arg(c.writtenTemp));
        EXPECT_EQ(h.rig.writes[2].second, QStringLiteral("hold 1 %1").arg(c.writtenHold));
        EXPECT_EQ(h.holdDurations.holdDuration(1), c.writtenHold) << "stored even below 15 s";
    }
}

TEST(ProfileWriter, WritesACurveOnlyForCustomWithPoints) {
    struct Case {
        const char* name;
        int mode;
        std::optional<Curve> curve;
        qint64 firstRead;
    };
    // With no curve write, the first check comes at 1200, 600 ms after the hold write at 600. With
    // a curve it comes at 1700.
    const Case cases[] = {
        {"custom without a curve", MODE_CUSTOM, std::nullopt, 1200},
        {"custom with an empty curve", MODE_CUSTOM, Curve{}, 1200},
        {"a curve with another mode", MODE_HILL, CURVE, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const ImportRun run = h.import({2, 450, c.mode, 30, c.curve});
        EXPECT_EQ(run.result, true);
        EXPECT_EQ(h.rig.writes.size(), 3u);
        EXPECT_FALSE(run.progress.contains(QStringLiteral("Writing profile 2 curve...")));
        EXPECT_EQ(h.rig.reads.front(), c.firstRead);
    }
}

TEST(ProfileWriter, StopsAtTheFirstFailingWrite) {
    // writesMade counts the refused write itself, because the fake rig logs it before refusing.
    const std::pair<const char*, std::size_t> cases[] = {{"temp", 1}, {"mode", 2}, {"hold", 3}, {"curve", 4}};
    for (const auto& [refused, writesMade] : cases) {
        SCOPED_TRACE(refused);
        Harness h;
        h.rig.refuse = QLatin1String(refused);
        const ImportRun run = h.import({4, 480, MODE_CUSTOM, 45, CURVE});
        EXPECT_EQ(run.result, false);
        EXPECT_EQ(h.rig.writes.size(), writesMade);
        EXPECT_TRUE(h.rig.reads.empty()) << "no verification after a failed write";
        // 30 is the value HoldDurations reports for a slot it has no stored hold for. Only the
        // curve refusal comes after a successful hold write.
        EXPECT_EQ(h.holdDurations.holdDuration(4), writesMade >= 4 ? 45 : 30)
            << "the hold duration follows only a written hold time";
    }
}

TEST(ProfileWriter, FailsWhenTheRigDoesNotConfirmWithinTenChecks) {
    Harness h;
    h.rig.confirms = false;
    const ImportRun run = h.import({5, 400, MODE_ASCENT, 20, {}});
    EXPECT_EQ(run.result, false);
    std::vector<qint64> expectedReads;
    // The first check comes at 1200 and later ones follow every 300 ms, so the tenth and last
    // check is at 3900.
    for (int i = 1; i <= 10; ++i)
        expectedReads.push_back(900 + 300 * i);
    EXPECT_EQ(h.rig.reads, expectedReads);
    EXPECT_EQ(h.clock.pendingCount(), 0u) << "nothing left running";
}

TEST(ProfileWriter, ALateConfirmationCountsUpToTheTenthCheck) {
    // Confirming on read 10 still succeeds. Confirming from read 11 is never seen, because the
    // loop stops after ten reads.
    for (const auto& [confirmAt, expected] : {std::pair{10, true}, std::pair{11, false}}) {
        Harness h;
        h.rig.confirmFromRead = confirmAt;
        const ImportRun run = h.import({1, 400, MODE_STEADY, 20, {}});
        EXPECT_EQ(run.result, expected) << confirmAt;
        EXPECT_EQ(int(h.rig.reads.size()), std::min(confirmAt, 10));
    }
}

TEST(ProfileWriter, RefusesASlotOutsideOneToFive) {
    // The slot is rejected before any write is attempted.
    for (int slot : {0, 6, -1}) {
        Harness h;
        EXPECT_EQ(h.import({slot, 400, MODE_STEADY, 20, {}}).result, false);
        EXPECT_TRUE(h.rig.writes.empty());
    }
}

// ---- The share dialog's import: preview, selection, targets, one outcome per profile

namespace {

struct ImporterHarness : Harness {
    ShareImporter importer{writer};

    // The coroutine lambda takes the importer and the flag by reference, and both outlive the loop
    // that drives it. The state is read back in Fahrenheit.
    QJsonObject runImport() {
        bool done = false;
        spawn(
            [](ShareImporter& i, bool& d) -> QCoro::Task<> {
                co_await i.importSelected();
                d = true;
            }(importer, done),
            QStringLiteral("share import"));
        while (!done && clock.runNext()) {
        }
        return importer.toJson(TemperatureUnit::Fahrenheit);
    }
};

// Slots are 1-based here, so slot 1 fills position 0.
QString codeOf(std::initializer_list<std::pair<int, SharedProfile>> entries) {
    ShareCodeSlots positions;
    for (const auto& [slot, profile] : entries)
        positions[std::size_t(slot - 1)] = profile;
    return encodeShareCode(positions);
}

} // namespace

TEST(ShareImporter, WritesTheSelectedProfilesInSlotOrderToTheirTargetsAndNamesTheOnesTheRigRefused) {
    ImporterHarness h;
    // The code is wrapped in spaces and a newline, so this also checks that preview tolerates
    // surrounding whitespace.
    h.importer.preview(
        QStringLiteral("  %1\n").arg(codeOf({{1, {480, 30, 0, {}}}, {2, {500, 45, 0, {}}}, {4, {420, 60, 2, {}}}})));
    ASSERT_TRUE(h.importer.setTarget(4, 5));
    EXPECT_FALSE(h.importer.setTarget(1, 6)) << "only slots 1 to 5";
    h.importer.select(2, false);
    h.rig.refuse = QStringLiteral("temp"); // the first write of every profile fails...
    // Clearing the log leaves only the writes made by the import itself.
    h.rig.writes.clear();

    QJsonObject state = h.runImport();
    EXPECT_EQ(state.value("summary").toString(), QStringLiteral("Done, but the rig did not confirm P1, P4 (to P5). "
                                                                "Try them again."));
    EXPECT_EQ(h.rig.writes.at(0).second, QStringLiteral("temp 1 480"));
    // Each profile stops at its refused temp write, so the log holds one entry per selected
    // profile, in slot order.
    EXPECT_EQ(h.rig.writes.at(1).second, QStringLiteral("temp 5 420")) << "P2 is not selected; P4 goes to slot 5";

    h.rig.refuse.clear();                                                          // ...until the rig takes them
    // A new preview replaces the earlier profiles, selection and targets.
    h.importer.preview(codeOf({{1, {480, 30, 0, {}}}, {3, {460, 20, 5, CURVE}}})); // P3 on Custom, with its curve
    state = h.runImport();
    EXPECT_EQ(state.value("summary").toString(), QStringLiteral("Done"));
    EXPECT_EQ(state.value("countText").toString(), QStringLiteral("2 / 2"));
    EXPECT_FALSE(state.value("canImport").toBool()) << "once finished, until the next preview";
    for (const QJsonValue row : state.value("profiles").toArray())
        EXPECT_EQ(row.toObject().value("saved"), QJsonValue(true));
}

TEST(ShareImporter, PreviewDetailsFollowTheUnitTheyAreShownIn) {
    ImporterHarness h;
    // ShareCodeTest shows that this code decodes to slot 1 at 500 °F, 30 s, share index 0. Its
    // Celsius detail shows 260.
    h.importer.preview(QStringLiteral("ZB4AAAAAAAAAAAAA"));
    const auto detail = [&h](TemperatureUnit unit) {
        return h.importer.toJson(unit).value("profiles").toArray().at(0).toObject().value("detail").toString();
    };
    EXPECT_EQ(detail(TemperatureUnit::Fahrenheit), QStringLiteral("500°F · Steady · 30s"));
    EXPECT_EQ(detail(TemperatureUnit::Celsius), QStringLiteral("260°C · Steady · 30s"));
}
