// The loading overlay's rules, on the virtual clock: when it shows, its 8 s cap, the
// post-connect sync, and the texts of each phase.
#include "RigFixture.h"

#include "rig/LoadingOverlay.h"
#include "rig/RigControls.h"

#include <QJsonDocument>

namespace vorpin::test {
namespace {

class LoadingOverlayTest : public RigTest {
protected:
    // Built from the fixture's facade, store and clock; members initialise in this order, so the
    // overlay can take controls.
    rig::RigControls controls{facade, store, clock};
    // The last argument switches the profile title to "Brewing…" when true, as the Halloween test
    // shows; false here.
    rig::LoadingOverlay overlay{facade, controls, clock, false};
    std::vector<QJsonObject> published;

    LoadingOverlayTest() {
        // Snapshots the JSON at every change notification, so a test can compare the last
        // published object with the current one.
        overlay.addChangeObserver([this] { published.push_back(overlay.toJson()); });
    }
    // Maps the short keys connected, a3, a9 and syncing onto patch fields and sets only those
    // present, so each call changes only what it names.
    void set(const char* json) {
        rig::RigStatePatch patch;
        const QJsonObject fields = QJsonDocument::fromJson(json).object();
        if (fields.contains("connected"))
            patch.connected = fields.value("connected").toBool();
        if (fields.contains("a3"))
            patch.a3ReceivedCount = fields.value("a3").toInt();
        if (fields.contains("a9"))
            patch.a9ReceivedCount = fields.value("a9").toInt();
        if (fields.contains("syncing"))
            patch.postConnectSyncing = fields.value("syncing").toBool();
        setState(patch);
    }
    // Renders the overlay as "title|note", or "(hidden)", so a single string compare checks both
    // texts and visibility.
    QString shown() const {
        const QJsonObject o = overlay.toJson();
        if (!o.value("shown").toBool())
            return QStringLiteral("(hidden)");
        return o.value("title").toString() + u'|' + o.value("note").toString();
    }
};

TEST_F(LoadingOverlayTest, FollowsTheConnectThroughTheProfileReportsToTheStatusReport) {
    EXPECT_EQ(shown(), "(hidden)");
    transport.chooserPicks.append(BleDevice{QStringLiteral("rig-1"), QStringLiteral("My Rig")});
    transport.reachable.insert(QStringLiteral("rig-1"));
    spawn(controls.connect(QStringLiteral("switch2")), QStringLiteral("connect"));
    EXPECT_EQ(shown(), "Connecting…|");
    // A null progress means the bar has no end value while the connect is still running.
    EXPECT_TRUE(overlay.toJson().value("progress").isNull()) << "a bar without end";
    clock.advance(1000);
    ASSERT_TRUE(state().connected);
    EXPECT_EQ(shown(), "Loading profiles|0 / 5");
    set(R"({"a3":3})");
    EXPECT_EQ(shown(), "Loading profiles|3 / 5");
    // Three of five profile reports gives 3 / 5 = 0.6.
    EXPECT_EQ(overlay.toJson().value("progress").toDouble(), 0.6);
    set(R"({"a3":5})");
    // Once all five profile reports are in, the overlay waits for the status report (a9); the
    // first one hides it.
    EXPECT_EQ(shown(), "Waiting for device status…|Syncing");
    set(R"({"a9":1})");
    EXPECT_EQ(shown(), "(hidden)");
    EXPECT_EQ(published.back(), overlay.toJson()) << "every change is published";
}

TEST_F(LoadingOverlayTest, GoesAfterEightSecondsButStaysThroughThePostConnectSyncAndNotAfterADrop) {
    set(R"({"connected":true,"a3":2})");
    // One millisecond short of the cap it still shows; syncing is set before the cap passes, so at
    // LIMIT_MS the overlay switches to the sync texts instead of hiding.
    clock.advance(rig::LoadingOverlay::LIMIT_MS - 1);
    EXPECT_EQ(shown(), "Loading profiles|2 / 5");
    set(R"({"syncing":true})");
    clock.advance(1);
    EXPECT_EQ(shown(), "Syncing|Please wait…");
    set(R"({"syncing":false})");
    EXPECT_EQ(shown(), "(hidden)");

    set(R"({"connected":false})");
    set(R"({"connected":true,"a3":0,"a9":0})");
    // A disconnect and reconnect reset the counts to zero and show the overlay again with its cap
    // restarted.
    EXPECT_EQ(shown(), "Loading profiles|0 / 5") << "each connect shows it again";
    set(R"({"connected":false})");
    EXPECT_EQ(shown(), "(hidden)") << "at once when the rig drops";
    // After a drop, even a full LIMIT_MS of virtual time does not bring it back.
    clock.advance(rig::LoadingOverlay::LIMIT_MS);
    EXPECT_EQ(shown(), "(hidden)");
}

TEST_F(LoadingOverlayTest, AtHalloweenTheProfileCountIsBrewing) {
    // A second overlay with the flag set, next to the fixture's own, shows that only the title of
    // the profile phase changes.
    rig::LoadingOverlay halloween{facade, controls, clock, true};
    EXPECT_EQ(halloween.toJson().value("title"), QStringLiteral("Brewing…"));
    EXPECT_EQ(overlay.toJson().value("title"), QStringLiteral("Loading profiles"));
}

} // namespace
} // namespace vorpin::test
