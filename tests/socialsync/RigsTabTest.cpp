/*
 * Tests the rigs tab through its JSON view: the list of the account's rigs, the sync button and
 * its cooldown, fixing stats, renaming and removing. The fixture wires the tab to a BusyLine that
 * holds errors, a notice shown for 2500 ms, a showNames flag and a ClaimQuestion whose Social hook
 * is off. The helpers read fields out of toJson(), so each check looks at what a view would show.
 */
#include "socialsync/RigsTab.h"
#include "SyncFixture.h"
#include "social/BusyLine.h"
#include "social/ScreenTimers.h"
#include "socialsync/ClaimQuestion.h"

namespace vorpin::test {
namespace {

class RigsTabTest : public SyncFixture {
protected:
    social::BusyLine busy{[] {}};
    social::TimedText notice{clock, 2500, [] {}};
    bool showNames = false;
    // With Social off, the question doesn't open from connection changes in these tests, yet the
    // tab can still open it after a sync of an unclaimed rig.
    socialsync::ClaimQuestion question{facade, devices, sync,
                                       socialsync::ClaimQuestion::Hooks{
                                           .socialOn = [] { return false; },
                                           .configured = [] { return true; },
                                           .signedIn = []() -> QCoro::Task<bool> { co_return true; },
                                           .claimed = [] {},
                                       }};
    socialsync::RigsTab tab{facade,
                            devices,
                            sync,
                            question,
                            clock,
                            socialsync::RigsTab::Hooks{
                                .busy = [this]() -> social::BusyLine& { return busy; },
                                .notice = [this](const QString& text) { notice.show(text); },
                                .showDeviceNames = [this] { return showNames; },
                                .changed = [] {},
                            }};

    QJsonObject json() const { return tab.toJson(); }
    QJsonObject syncJson() const { return json().value("sync").toObject(); }
    // An index past the end gives an empty object, so its fields read as undefined.
    QJsonObject row(int i = 0) const { return json().value("rows").toArray().at(i).toObject(); }
    // When no error is held, this is an empty string.
    QString error() const { return busy.error().value_or(QString()); }
    QString shownNotice() const { return notice.text().value_or(QString()); }
};

TEST_F(RigsTabTest, ListsTheAccountsRigs) {
    finish(tab.load());
    EXPECT_EQ(json().value("empty").toString(),
              QStringLiteral("Nothing here yet. Connect a rig and it appears after the first sync."));
    // Two rigs are claimed: the Switch 2, renamed Desk and synced, and a Switch Go that never
    // syncs.
    const QString id = claim();
    rig::RigState go = linkedRig(2);
    go.deviceType = QStringLiteral("switchgo");
    claim(go);
    finish(devices.renameSlot(id, QStringLiteral("Desk")));
    finish(sync.syncDevice(linkedRig()));
    // Three hours on the virtual clock make the sync age read 3h ago.
    clock.advance(3 * 3600 * 1000);
    finish(tab.load());
    EXPECT_TRUE(json().value("empty").isNull());
    EXPECT_EQ(row(0).value("name").toString(), QStringLiteral("Desk"));
    EXPECT_EQ(row(0).value("tag").toString(), QStringLiteral("Switch 2"));
    // linkedRig's 120 cycles and 7200 s are shown here, the seconds as 2h 0m.
    EXPECT_EQ(row(0).value("line").toString(), QStringLiteral("120 cycles · 2h 0m · synced 3h ago"));
    EXPECT_EQ(row(1).value("name").toString(), QStringLiteral("Switch Go"));
    // A rig without a nickname shows its model as the name and no tag.
    EXPECT_TRUE(row(1).value("tag").isNull());
    EXPECT_EQ(row(1).value("line").toString(), QStringLiteral("0 cycles · 0m · never synced"));
}

TEST_F(RigsTabTest, TheSyncButtonSendsAndThenWaits) {
    EXPECT_EQ(syncJson().value("label").toString(), QStringLiteral("Connect a rig first"));
    EXPECT_TRUE(syncJson().value("disabled").toBool());
    claim();
    setRig(linkedRig());
    EXPECT_EQ(syncJson().value("label").toString(), QStringLiteral("Update my stats and profiles"));
    // spawn lets the label be read while the upload is still in flight.
    spawn(tab.syncNow(), QStringLiteral("sync"));
    EXPECT_EQ(syncJson().value("label").toString(), QStringLiteral("Updating…"));
    // After 500 ms the upload is done and a 10 s wait starts. One more second shows Wait 9s, and 9
    // s after that the button is enabled again.
    clock.advance(500);
    EXPECT_EQ(shownNotice(), QStringLiteral("Sent up. The board will show it next time you open it."));
    EXPECT_EQ(syncJson().value("label").toString(), QStringLiteral("Wait 10s"));
    EXPECT_TRUE(syncJson().value("disabled").toBool());
    clock.advance(1000);
    EXPECT_EQ(syncJson().value("label").toString(), QStringLiteral("Wait 9s"));
    clock.advance(9000);
    EXPECT_FALSE(syncJson().value("disabled").toBool());
}

TEST_F(RigsTabTest, TheSyncButtonExplainsWhyNothingWent) {
    setRig(linkedRig());
    // For an unclaimed rig, the error explains why and the claim question opens.
    finish(tab.syncNow());
    EXPECT_EQ(error(), QStringLiteral("This rig isn't on your profile yet."));
    EXPECT_TRUE(question.isShowing()) << "asks to claim it";
    claim();
    // While post-connect reads run, nothing is sent and no notice is shown.
    patchRig([&](rig::RigStatePatch& p) { p.postConnectSyncing = true; });
    finish(tab.syncNow());
    EXPECT_EQ(error(), QStringLiteral("The rig is still sending its data. Give it a few seconds and try again."));
    EXPECT_TRUE(shownNotice().isEmpty());
}

TEST_F(RigsTabTest, FixStatsOnlyForTheConnectedRigsType) {
    const QString id = claim();
    finish(tab.load());
    // Without a connected rig of that type, fixing is disabled and a tooltip explains it.
    EXPECT_TRUE(row().value("fixDisabled").toBool());
    EXPECT_EQ(row().value("fixTooltip").toString(), QStringLiteral("Connect this rig to fix its stats"));
    setRig(linkedRig());
    EXPECT_FALSE(row().value("fixDisabled").toBool());
    EXPECT_TRUE(row().value("fixTooltip").isNull());
    // A stored last payload lets the test see that fixing clears the sync state.
    store.set(socialsync::syncKey(socialsync::LAST_PAYLOAD_KEY, "switch2"), "{}");
    spawn(tab.fixStats(id), QStringLiteral("fix"));
    EXPECT_EQ(row().value("fixLabel").toString(), QStringLiteral("Fixing…"));
    clock.advance(1000);
    EXPECT_EQ(shownNotice(), QStringLiteral("Stats fixed from your rig.")) << error().toStdString();
    EXPECT_EQ(backend.lastRepair.value("p_device_id").toString(), id);
    EXPECT_FALSE(store.get(socialsync::syncKey(socialsync::LAST_PAYLOAD_KEY, "switch2"))) << "sync state cleared";
    // After the repair, the row shows the rig's own 120 cycles.
    EXPECT_EQ(row().value("line").toString().left(10), QStringLiteral("120 cycles"));

    // A refused repair shows the message and the code together, as "message (code)".
    backend.failures.insert(QStringLiteral("repairDeviceStats"), FakeDeviceBackend::error("denied", "42501"));
    finish(tab.fixStats(id));
    EXPECT_EQ(error(), QStringLiteral("denied (42501)"));
}

TEST_F(RigsTabTest, RenameAndRemove) {
    const QString id = claim();
    finish(tab.load());
    tab.startRename(id);
    // The rename box starts empty, capped at 40 characters, with the model name as placeholder.
    EXPECT_EQ(
        row().value("rename").toObject(),
        (QJsonObject{{"value", ""}, {"maxLength", 40}, {"placeholder", "Switch 2"}, {"warning", QJsonValue::Null}}));
    showNames = true;
    EXPECT_EQ(row().value("rename").toObject().value("warning").toString(), QStringLiteral("Friends can see this"));
    // Fifty characters are cut to the 40-character cap when saved.
    tab.setRenameInput(QString(50, u'n'));
    finish(tab.saveRename());
    EXPECT_TRUE(row().value("rename").isNull()) << error().toStdString();
    EXPECT_EQ(row().value("name").toString(), QString(40, u'n'));

    tab.openRemove(id);
    EXPECT_EQ(row().value("remove").toObject().value("confirmLabel").toString(), QStringLiteral("Yes, remove it"));
    // A failed remove keeps the row listed and shows the backend's message.
    backend.failures.insert(QStringLiteral("deleteDevice"), FakeDeviceBackend::error("offline", ""));
    finish(tab.confirmRemove());
    EXPECT_EQ(error(), QStringLiteral("offline"));
    EXPECT_EQ(json().value("rows").toArray().size(), 1) << "the list keeps its content";
    backend.failures.clear();
    finish(tab.confirmRemove());
    EXPECT_EQ(shownNotice(), QStringLiteral("Removed. Reconnect the rig to start it over."));
    EXPECT_TRUE(json().value("rows").toArray().isEmpty());
    // Removing also takes the rig off the locally stored claimed list.
    EXPECT_TRUE(devices.readList(social::CLAIMED_RIGS_KEY).isEmpty());
}

} // namespace
} // namespace vorpin::test
