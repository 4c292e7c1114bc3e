// A friend's rigs over the procedures' double and a rig on virtual time: which rigs show and
// how, the profile rows and the slot picker, copying through the profile write sequence, and
// what is shared changing under an open view.
#include "friends/FriendRigsView.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileOps.h"
#include "profiles/ProfileWriter.h"
#include "social/FakeFriendsBackend.h"
#include "socialsync/SyncFixture.h"

#include <QJsonArray>

using namespace vorpin;
using namespace vorpin::friends;
using namespace vorpin::profiles;
using namespace vorpin::test;

namespace {

// The rig's profile operations: records each write and reports it back when it confirms.
class FakeProfileRig final : public ProfileOps {
public:
    // Each setter logs a "kind profile value" line. On success it stores the value in
    // written[profile], which is what reportedProfile reads back.
    QCoro::Task<bool> setProfileTemperature(int profile, int tempF) override {
        co_return write(QStringLiteral("temp %1 %2").arg(profile).arg(tempF), profile,
                        [&](auto& r) { r.temperature = tempF; });
    }
    QCoro::Task<bool> setProfileMode(int profile, int modeCode) override {
        co_return write(QStringLiteral("mode %1 %2").arg(profile).arg(modeCode), profile,
                        [&](auto& r) { r.modeCode = modeCode; });
    }
    QCoro::Task<bool> setHoldTime(int seconds, int profile) override {
        co_return write(QStringLiteral("hold %1 %2").arg(profile).arg(seconds), profile,
                        [&](auto& r) { r.holdTime = seconds; });
    }
    QCoro::Task<bool> setProfileCustomCurve(int profile, Curve curve) override {
        // Only the point count is logged, and the reported profile is left as it was.
        co_return write(QStringLiteral("curve %1 %2").arg(profile).arg(curve.size()), profile, [](auto&) {});
    }
    ReportedProfile reportedProfile(int profile) const override {
        // With confirms off, every slot reads back as a default profile. The copy test expects
        // this to end in the didn't-confirm error.
        return confirms ? written.value(profile) : ReportedProfile{};
    }

    bool confirms = true;
    int failFrom = -1; // writes from this one on fail, as when the rig drops mid-sequence
    QStringList writes;
    QHash<int, ReportedProfile> written;

private:
    // The write is logged before the failure check, so a failed attempt still shows in writes.
    template <class Apply> bool write(const QString& what, int profile, Apply apply) {
        writes << what;
        // With failFrom 1 the first write succeeds and the second is logged but fails, giving the
        // two-line log in the copy test.
        if (failFrom >= 0 && writes.size() > failFrom)
            return false;
        apply(written[profile]);
        return true;
    }
};

// Slots are 1-based and map to index slot - 1. Slots not listed stay default, and the order given
// does not matter.
QString codeOf(std::initializer_list<std::pair<int, SharedProfile>> positionsGiven) {
    ShareCodeSlots positions;
    for (const auto& [slot, profile] : positionsGiven)
        positions[size_t(slot - 1)] = profile;
    return encodeShareCode(positions);
}

// total_cycles arrives as text and total_seconds as a number. 3900 seconds shows as "1h 5m".
QJsonObject deviceRow(const QString& owner, const QString& id, const QString& type, const QString& code) {
    return {{"owner_id", owner},    {"owner_name", "Fern"},         {"device_id", id},
            {"device_type", type},  {"nickname", QJsonValue::Null}, {"updated_at", QJsonValue::Null},
            {"total_cycles", "42"}, {"total_seconds", 3900},        {"profile_names", QJsonValue::Null},
            {"share_code", code}};
}

class FriendRigsViewTest : public SyncFixture {
protected:
    FriendRigsViewTest() {
        // Every backend call answers with published, so a test changes what is shared by
        // reassigning it before the next open or copy.
        friendsBackend.answer = [this](const QString&, const QJsonObject&) { return QJsonValue(published); };
        // The view starts over a connected rig; the last copy test disconnects it to reach
        // "Connect first".
        setRig(linkedRig());
    }
    QJsonObject shown() const { return view.toJson().toObject(); }
    QJsonObject deviceShown(int i) const { return shown().value("devices").toArray().at(i).toObject(); }
    QJsonObject profileShown(int device, int i) const {
        return deviceShown(device).value("profiles").toArray().at(i).toObject();
    }

    FakeFriendsBackend friendsBackend{clock};
    Friends friends{friendsBackend};
    FakeProfileRig profileRig;
    HoldDurations holdDurations{store, clock};
    ProfileWriter writer{profileRig, holdDurations, clock};
    std::optional<ProfileNameList> myNames;
    // The view reads the local profile names through myNames on each render, so a test can set
    // them before opening.
    FriendRigsView view{friends, facade, writer, clock,
                        FriendRigsView::Hooks{.myProfileNames = [this] { return myNames; }, .changed = [] {}}};
    QJsonArray published;
};

const SharedProfile ASCENT{640, 30, 1, std::nullopt};
// CUSTOM's points are out of time order. The view lists them sorted, from 420°F at 0 s to 500°F at
// 40 s.
const SharedProfile CUSTOM{400, 20, 5, Curve{{500, 40}, {420, 0}, {460, 20}}};

} // namespace

TEST_F(FriendRigsViewTest, OnlyTheFriendsRigsShowAndOneStartsOpenWithItsProfiles) {
    QJsonObject named = deviceRow("fern", "d1", "switchgo", codeOf({{2, CUSTOM}, {1, ASCENT}}));
    // Markup in the nickname is shown as given. Only slots 1 and 2 are in the code, so the empty
    // and numeric names are never shown.
    named.insert("nickname", "Porch <b>rig</b>");
    named.insert("profile_names", QJsonArray{"Morning\u202E", QJsonValue::Null, "", 7});
    published = {named, deviceRow("gus", "g1", "switch2", codeOf({{1, ASCENT}}))};
    // The probe keeps the open task pending, so the loading text shows until the virtual clock
    // moves.
    TaskProbe<void> opening(view.open({"fern", "Fern"}));
    EXPECT_EQ(shown().value("title"), "Fern's rigs");
    EXPECT_EQ(shown().value("loading"), "Loading rigs…");
    clock.advance(100);
    // Rows owned by anyone other than fern are dropped.
    ASSERT_EQ(shown().value("devices").toArray().size(), 1) << "only this friend's";
    EXPECT_EQ(deviceShown(0).value("title"), "Porch <b>rig</b>");
    EXPECT_EQ(deviceShown(0).value("line"), "42 cycles · 1h 5m") << "no time when none can be read";
    EXPECT_TRUE(deviceShown(0).value("open").toBool()) << "the only rig starts open";
    // The warning compares the friend's model with the connected rig's model.
    EXPECT_EQ(deviceShown(0).value("warning"),
              "This is a Switch Go and you're on a Switch 2. Copying still works, but the settings were dialled in "
              "for different hardware.");

    const QJsonObject ascent = profileShown(0, 0);
    EXPECT_EQ(ascent.value("slot"), 1);
    EXPECT_EQ(ascent.value("name"), "Morning") << "the name rules take the override character out";
    EXPECT_EQ(ascent.value("summary"), "640°F · 30s · Ascent");
    EXPECT_EQ(ascent.value("copyLabel"), "Copy");
    EXPECT_EQ(ascent.value("preview").toObject().value("note"), "Capped at 650°F (rig max)");
    // Only custom profiles list points.
    EXPECT_TRUE(ascent.value("points").toArray().isEmpty());

    const QJsonObject custom = profileShown(0, 1);
    EXPECT_EQ(custom.value("name"), "Profile 2");
    EXPECT_FALSE(custom.value("named").toBool());
    EXPECT_EQ(custom.value("summary"), "Custom · 3 points · 40s");
    EXPECT_EQ(custom.value("points").toArray().first(), (QJsonObject{{"time", "0s"}, {"temperature", "420°F"}}));
    EXPECT_EQ(custom.value("points").toArray().last(), (QJsonObject{{"time", "40s"}, {"temperature", "500°F"}}));

    // Two rigs start closed; a code that doesn't decode leaves its rig without profiles.
    published = {deviceRow("fern", "d1", "switch2", codeOf({{1, ASCENT}})), deviceRow("fern", "d2", "switch2", "x")};
    // finish runs the open to completion, unlike the probe above.
    finish(view.open({"fern", "Fern"}));
    EXPECT_FALSE(deviceShown(0).value("open").toBool());
    EXPECT_FALSE(deviceShown(1).value("open").toBool());
    // The decode note shows once the rig is toggled open.
    view.toggleDevice("d2");
    EXPECT_EQ(deviceShown(1).value("decodeNote"),
              "Couldn't read this one (Invalid code). It was probably shared by an older version of the app.");
    EXPECT_TRUE(deviceShown(1).value("profiles").toArray().isEmpty());
    EXPECT_TRUE(deviceShown(1).value("warning").isNull()) << "same model";
}

TEST_F(FriendRigsViewTest, NothingSharedAndAFailedLoadHaveTheirTexts) {
    finish(view.open({"fern", "Fern"}));
    EXPECT_EQ(
        shown().value("empty"),
        "Nothing shared yet. They need Social on, profile publishing enabled, and a rig connected at least once.");
    // Failures are keyed by procedure name. The error shows as "message (code)" and replaces the
    // empty text.
    friendsBackend.failures.insert("list_friend_devices", FakeFriendsBackend::error("permission denied", "42501"));
    finish(view.open({"fern", "Fern"}));
    EXPECT_EQ(shown().value("error"), "permission denied (42501)");
    EXPECT_TRUE(shown().value("empty").isNull());
    view.close();
    EXPECT_TRUE(view.toJson().isNull());
}

TEST_F(FriendRigsViewTest, CopyingWritesTheProfileIntoTheChosenSlot) {
    published = {deviceRow("fern", "d1", "switch2", codeOf({{1, ASCENT}, {2, CUSTOM}}))};
    myNames = ProfileNameList{QString("Sunrise"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    finish(view.open({"fern", "Fern"}));
    // This opens the slot picker for the friend's second profile. It lists the five local slots,
    // labelled with local names where known.
    view.togglePicker("d1", 2);
    const QJsonObject picker = profileShown(0, 1).value("picker").toObject();
    EXPECT_EQ(picker.value("label"), "Copy into");
    EXPECT_EQ(picker.value("slots").toArray().at(0),
              (QJsonObject{{"slot", 1}, {"name", "Sunrise"}, {"tooltip", "Profile 1: Sunrise"}, {"disabled", false}}));
    EXPECT_EQ(picker.value("slots").toArray().at(4).toObject().value("tooltip"), "Profile 5");
    // Opening the picker on another profile closes this one.
    view.togglePicker("d1", 1);
    EXPECT_TRUE(profileShown(0, 1).value("picker").isNull()) << "one picker at a time";

    TaskProbe<void> copying(view.copy("d1", 2, 4));
    EXPECT_EQ(profileShown(0, 1).value("copyLabel"), "…");
    // The writer proceeds on virtual time, so the clock is stepped in 100 ms steps for up to 10 s.
    for (int i = 0; i < 100 && !copying.done(); ++i)
        clock.advance(100);
    ASSERT_TRUE(copying.done());
    // Writes go in the order temperature, mode, hold, then the curve, all into slot 4.
    EXPECT_EQ(profileRig.writes, (QStringList{"temp 4 400", "mode 4 241", "hold 4 20", "curve 4 3"}));
    EXPECT_EQ(profileShown(0, 1).value("copyLabel"), "Copied");
    EXPECT_TRUE(profileShown(0, 0).value("picker").isNull()) << "the picker closes";
    // "Copied" reverts to "Copy" within 2200 ms.
    clock.advance(2200);
    EXPECT_EQ(profileShown(0, 1).value("copyLabel"), "Copy");

    // The rig doesn't confirm: its text, and nothing retried.
    profileRig.confirms = false;
    profileRig.writes.clear();
    finish(view.copy("d1", 1, 3));
    EXPECT_EQ(shown().value("error"), "The device didn't confirm the write. Try again.");
    // ASCENT has no curve, so three writes is its whole sequence, and each is made once.
    EXPECT_EQ(profileRig.writes, (QStringList{"temp 3 640", "mode 3 177", "hold 3 30"}));

    // The rig drops after the first write: the same text; only that slot was touched.
    profileRig.confirms = true;
    profileRig.writes.clear();
    profileRig.failFrom = 1;
    finish(view.copy("d1", 1, 5));
    EXPECT_EQ(shown().value("error"), "The device didn't confirm the write. Try again.");
    // The failed second write ends the sequence, so the hold is never sent and only slot 5 is
    // touched.
    EXPECT_EQ(profileRig.writes, (QStringList{"temp 5 640", "mode 5 177"}));
    profileRig.failFrom = -1;

    // Without a rig there is nothing to copy into.
    patchRig([](rig::RigStatePatch& p) { p.connected = false; });
    EXPECT_EQ(profileShown(0, 0).value("copyLabel"), "Connect first");
    EXPECT_TRUE(profileShown(0, 0).value("copyDisabled").toBool());
    profileRig.writes.clear();
    finish(view.copy("d1", 1, 3));
    EXPECT_TRUE(profileRig.writes.isEmpty());
}

TEST_F(FriendRigsViewTest, WhatIsNoLongerSharedIsNeverWritten) {
    published = {deviceRow("fern", "d1", "switch2", codeOf({{1, ASCENT}}))};
    finish(view.open({"fern", "Fern"}));

    // The share is read again at copy time. Because it differs from what was shown, the copy is
    // refused, the view shows the new profile and no write is made.
    published = {deviceRow("fern", "d1", "switch2", codeOf({{1, SharedProfile{500, 10, 0, std::nullopt}}}))};
    finish(view.copy("d1", 1, 2));
    EXPECT_EQ(shown().value("error"), "This profile changed just now. Look it over and copy again.");
    EXPECT_EQ(profileShown(0, 0).value("summary"), "500°F · 10s · Steady") << "the view shows what is shared now";

    // With nothing shared, the rig leaves the view. writes stays empty across both refused copies.
    published = {}; // unfriended, or publishing turned off
    finish(view.copy("d1", 1, 2));
    EXPECT_EQ(shown().value("error"), "This rig isn't shared with you any more.");
    EXPECT_TRUE(shown().value("devices").toArray().isEmpty());
    EXPECT_TRUE(profileRig.writes.isEmpty());
}
