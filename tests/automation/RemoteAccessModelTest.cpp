// The Remote access section on virtual time: the acknowledgement and the switches, the counts,
// the key list and form, the new key shown once, and the recent commands as shown.
#include "automation/RemoteAccessModel.h"
#include "FakeLocalHost.h"
#include "automation/AutomationSwitches.h"
#include "runtime/KeyValueStore.h"
#include "social/FakeRemoteBackend.h"
#include "social/RemoteService.h"
#include "support/TaskProbe.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace vorpin::test {
namespace {

// Fixture that wires the section to a fake backend, a fake local host and one virtual clock. The
// copyText hook records each text in copiedTexts and reports success. The local port is fixed at
// 8787 and the service always counts as configured.
class Section : public ::testing::Test {
protected:
    // A fixed start instant keeps relative times stable from run to run. For example, an entry at
    // 11:55 always shows as "5m ago" against this 12:00 clock.
    VirtualScheduler clock{QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC)};
    KeyValueStore store;
    FakeLocalHost host;
    FakeRemoteBackend backend{clock};
    social::RemoteService remote{backend, clock};
    // The switches read and write the same store the section uses for the acknowledgement, so
    // tests can check their state directly.
    automation::AutomationSwitches switches{store};
    QStringList copiedTexts;
    automation::RemoteAccessModel section{remote,
                                          switches,
                                          host,
                                          store,
                                          clock,
                                          automation::RemoteAccessHooks{
                                              .copyText =
                                                  [this](const QString& text) {
                                                      copiedTexts << text;
                                                      return true;
                                                  },
                                              .localPort = [] { return 8787; },
                                              .configured = [] { return true; },
                                          }};

    // Closes the section, then lets a minute of virtual time pass so any timers the test left
    // scheduled run out before the fixture is destroyed.
    void TearDown() override {
        section.close();
        clock.advance(60000);
    }
    // Starts the section's loading task and allows 200 ms of virtual time for the fake backend to
    // answer. An ASSERT inside a void helper returns only from the helper, so a failure here marks
    // the test failed but does not stop it.
    void open() {
        TaskProbe<void> probe(section.open());
        clock.advance(200);
        ASSERT_TRUE(probe.done());
    }
    // Same pattern for any other section operation, allowing 500 ms.
    void finish(QCoro::Task<> task) {
        TaskProbe<void> probe(std::move(task));
        clock.advance(500);
        ASSERT_TRUE(probe.done());
    }
    // QJsonObject is a value, so tests call view() again after every step instead of keeping an
    // earlier copy.
    QJsonObject view() const { return section.toJson(); }
};

// Until the user acknowledges, both switch setters are ignored and the view marks the switches
// disabled. Acknowledging stores "1", after which both switches take effect. The local block then
// shows the loopback address on the hook's port and a token starting "vsc_". Withdrawing the
// acknowledgement turns both switches off and removes the token from the view.
TEST_F(Section, SwitchesWaitForTheAcknowledgementAndUntickingTurnsBothOff) {
    open();
    section.setLocalEnabled(true);
    section.setCloudEnabled(true);
    EXPECT_FALSE(switches.readLocalEnabled());
    EXPECT_FALSE(switches.readCloudEnabled());
    EXPECT_EQ(view().value("switchesDisabled"), true);

    section.setAcknowledged(true);
    EXPECT_EQ(store.value(automation::REMOTE_ACK_KEY), "1");
    section.setLocalEnabled(true);
    section.setCloudEnabled(true);
    ASSERT_TRUE(switches.readLocalEnabled() && switches.readCloudEnabled());
    const QJsonObject local = view().value("local").toObject();
    EXPECT_EQ(local.value("address"), "http://127.0.0.1:8787/state");
    EXPECT_TRUE(local.value("token").toString().startsWith("vsc_"));

    section.setAcknowledged(false);
    EXPECT_FALSE(switches.readLocalEnabled());
    EXPECT_FALSE(switches.readCloudEnabled());
    EXPECT_FALSE(view().value("local").toObject().contains("token")) << "the token shows only while on";
}

// With 1000 ms backend latency, the cloud count shows a dash until the first usage answer arrives.
// Each later poll at CLOUD_COUNT_EVERY_MS updates it. In these cases the level is empty below 400,
// "warning" at 400 and "alarm" at 500.
TEST_F(Section, CloudCountShowsADashUntilKnownThenItsLevel) {
    backend.latencyMs = 1000;
    TaskProbe<void> opening(section.open());
    EXPECT_EQ(view().value("cloud").toObject().value("count"), "— / 500");
    clock.advance(3000);
    struct Case {
        int calls;
        const char* count;
        const char* level;
    };
    for (const Case& c : {Case{0, "0 / 500", ""}, Case{399, "399 / 500", ""}, Case{400, "400 / 500", "warning"},
                          Case{500, "500 / 500", "alarm"}}) {
        backend.usageRow = QJsonObject{{"calls", c.calls}};
        clock.advance(automation::RemoteAccessModel::CLOUD_COUNT_EVERY_MS);
        const QJsonObject cloud = view().value("cloud").toObject();
        EXPECT_EQ(cloud.value("count"), c.count);
        EXPECT_EQ(cloud.value("level"), c.level) << c.calls;
    }
    // A failing usage poll keeps the last count, 500, rather than going back to the dash.
    backend.usageError = social::BackendError{};
    backend.usageError->code = "500";
    clock.advance(automation::RemoteAccessModel::CLOUD_COUNT_EVERY_MS);
    EXPECT_EQ(view().value("cloud").toObject().value("count"), "500 / 500") << "a failure leaves the last count";

    // The local count polls on its own interval and has no cap, so 7 calls show as "7 / ∞".
    host.calls = 7;
    clock.advance(automation::RemoteAccessModel::LOCAL_COUNT_EVERY_MS);
    EXPECT_EQ(view().value("local").toObject().value("count"), "7 / ∞");
}

// Covers the whole key flow: form validation, scope choice, creation, the one-time display,
// copying and dismissal.
TEST_F(Section, NewKeyIsShownOnceAndTheListReloads) {
    section.setAcknowledged(true);
    open();
    EXPECT_EQ(view().value("keys").toObject().value("empty"), "No keys yet.");
    // A name of only spaces counts as blank, so the form cannot make a key.
    section.setKeyName("   ");
    EXPECT_EQ(view().value("form").toObject().value("canMake"), false) << "a blank name";
    section.setKeyName("Home Assistant");
    // An unknown scope returns false and leaves the earlier choice in place, which is why the note
    // still describes "fire".
    ASSERT_TRUE(section.setScope("fire"));
    EXPECT_FALSE(section.setScope("admin"));
    EXPECT_EQ(view().value("form").toObject().value("note"),
              "Everything, including starting a session. Only for something you fully trust.");
    finish(section.makeKey());

    const QJsonObject made = view().value("newKey").toObject();
    EXPECT_EQ(made.value("title"), "Your key for Home Assistant. Copy it now, it won't be shown again.");
    const QString key = made.value("key").toString();
    EXPECT_TRUE(key.startsWith("vrk_"));
    EXPECT_EQ(view().value("form").toObject().value("name"), "") << "the name field is cleared";
    const QJsonArray rows = view().value("keys").toObject().value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    // A row shows the scope label, an ellipsis with the key's last four characters, and "never
    // used" when the key has no recorded use.
    EXPECT_EQ(rows[0].toObject().value("line"), "Settings + Fire · …" + key.right(4) + " · never used");

    // Copying sends the full key through the copyText hook. The label shows "Copied" and returns
    // to "Copy" after COPIED_MS.
    EXPECT_TRUE(section.copy("key"));
    EXPECT_EQ(copiedTexts, QStringList({key}));
    EXPECT_EQ(view().value("newKey").toObject().value("copyLabel"), "Copied");
    clock.advance(automation::RemoteAccessModel::COPIED_MS);
    EXPECT_EQ(view().value("newKey").toObject().value("copyLabel"), "Copy");
    // Once dismissed, the key is gone from the view and copy("key") fails, because there is
    // nothing left to copy.
    section.newKeyDone();
    EXPECT_TRUE(view().value("newKey").isNull());
    EXPECT_FALSE(section.copy("key")) << "gone for good";
}

// Ten keys are preloaded so the section starts at its limit. At the limit, a valid name still
// cannot make a key.
TEST_F(Section, TenKeysKeepMakeKeyDisabledWhateverTheName) {
    for (int i = 0; i < 10; ++i)
        backend.keys.append(QJsonObject{{"id", QString::number(i)},
                                        {"name", "k"},
                                        {"scope", "read"},
                                        {"key_hint", "abcd"},
                                        {"last_used_at", "2025-06-15T11:58:00Z"}});
    section.setAcknowledged(true);
    open();
    section.setKeyName("One more");
    const QJsonObject form = view().value("form").toObject();
    EXPECT_EQ(form.value("canMake"), false);
    EXPECT_EQ(form.value("limitNote"), "That's the limit of 10. Delete one to make another.");
    // A last use at 11:58 against the 12:00 clock reads "used 2m ago", and scope "read" shows as
    // "Read only".
    EXPECT_EQ(view().value("keys").toObject().value("rows").toArray()[0].toObject().value("line"),
              "Read only · …abcd · used 2m ago");
    // makeKey at the limit returns without creating anything on the backend.
    finish(section.makeKey());
    EXPECT_TRUE(backend.created.empty());

    // askDelete marks only the row with that id as confirming. The row with id "3" sits at index
    // 3.
    section.askDelete("3");
    EXPECT_EQ(view().value("keys").toObject().value("rows").toArray()[3].toObject().value("confirming"), true);
    // Once one key is deleted, the list drops to nine rows. The name typed earlier is still set,
    // so making a key is allowed again.
    finish(section.confirmDelete());
    EXPECT_EQ(view().value("keys").toObject().value("rows").toArray().size(), 9);
    EXPECT_EQ(view().value("form").toObject().value("canMake"), true);
}

// Four activity rows test each rendering rule: a key name with an argument, a deleted key with an
// error, an unreadable time, and an unknown status.
TEST_F(Section, RecentCommandsShowKeyDescriptionTimeRefusalAndBadge) {
    backend.activity = QJsonArray{
        QJsonObject{{"id", "1"},
                    {"key_name", "Home Assistant"},
                    {"action", "set_temperature"},
                    {"args", QJsonObject{{"temp", 420}}},
                    {"status", "done"},
                    {"created_at", "2025-06-15T11:55:00Z"}},
        QJsonObject{{"id", "2"},
                    {"key_name", QJsonValue()},
                    {"action", "start"},
                    {"args", QJsonValue()},
                    {"status", "failed"},
                    {"error", "No rig connected."},
                    {"created_at", "2025-06-15T11:59:30Z"}},
        QJsonObject{{"id", "3"}, {"key_name", "Deck"}, {"action", "stop"}, {"status", "expired"}, {"created_at", "?"}},
        QJsonObject{{"id", "4"}, {"key_name", "Deck"}, {"action", "add_time"}, {"status", "\"><b>"}},
    };
    open();
    const QJsonArray rows = view().value("commands").toObject().value("rows").toArray();
    ASSERT_EQ(rows.size(), 4);
    const auto row = [&](int i, const char* field) { return rows[i].toObject().value(field).toString(); };
    // The key name and the temperature argument form the title. 11:55 against 12:00 gives "5m
    // ago".
    EXPECT_EQ(row(0, "title"), "Home Assistant set to 420°F");
    EXPECT_EQ(row(0, "line"), "5m ago");
    EXPECT_EQ(row(0, "badge"), "Done");
    EXPECT_EQ(row(0, "statusClass"), "remote-status remote-status-done");
    // A null key_name reads as "Deleted key". A failed status shows as "Refused", with the error
    // appended after the time. 30 seconds before now reads "just now".
    EXPECT_EQ(row(1, "title"), "Deleted key started a session");
    EXPECT_EQ(row(1, "line"), "just now · refused: No rig connected.");
    EXPECT_EQ(row(1, "badge"), "Refused");
    // An unparseable created_at leaves the line empty rather than failing, and status "expired"
    // shows as "Missed".
    EXPECT_EQ(row(2, "line"), "") << "an unreadable time shows nothing";
    EXPECT_EQ(row(2, "badge"), "Missed");
    // An unrecognised status shows as "Waiting". The test expects the markup-like status text to
    // be reduced to "b" in the CSS class.
    EXPECT_EQ(row(3, "badge"), "Waiting");
    EXPECT_EQ(row(3, "statusClass"), "remote-status remote-status-b");
}

// A failed key load sets the error line and still ends the loading state. The next refresh clears
// the error as soon as it starts.
TEST_F(Section, FailedLoadShowsTheErrorLineAndEndsLoading) {
    backend.failing << "keys";
    open();
    EXPECT_EQ(view().value("error"), "keys failed");
    EXPECT_EQ(view().value("keys").toObject().value("loading"), false);
    backend.failing.clear();
    finish(section.refresh());
    EXPECT_TRUE(view().value("error").isNull()) << "cleared when the next operation starts";
}

} // namespace
} // namespace vorpin::test
