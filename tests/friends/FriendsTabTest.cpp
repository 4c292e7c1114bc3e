// The friend lists and the Friends tab as the page sees it (toJson), on virtual time against
// the procedures' double: sorting, adding by code, the actions, the refresh countdown, the
// request badge and the texts.
#include "friends/FriendsTab.h"
#include "social/BusyLine.h"
#include "social/FakeFriendsBackend.h"
#include "support/TaskProbe.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::friends;
using namespace vorpin::test;

namespace {

// QJsonDocument gives an empty array for text that isn't a JSON array.
QJsonArray rows(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Covers each accepted and pending direction, plus a blocked row and a row with an empty id.
// Neither of those last two reaches any list.
const char* const THREE_LISTS = R"([
    {"other_id": "f1", "name": "Fern", "status": "accepted", "direction": "outgoing"},
    {"other_id": "f2", "name": "Gus", "status": "accepted", "direction": "incoming"},
    {"other_id": "r1", "name": "Rae", "status": "pending", "direction": "incoming"},
    {"other_id": "s1", "name": "Sol", "status": "pending", "direction": "outgoing"},
    {"other_id": "x1", "name": "Xan", "status": "blocked", "direction": "outgoing"},
    {"other_id": "", "name": "Nobody", "status": "accepted", "direction": "outgoing"}
])";

// Wires a FriendsTab to the procedure double on a virtual clock. The hooks record notices, copied
// text and opened rigs in lists that the tests check.
class FriendsTabTest : public ::testing::Test {
protected:
    FriendsTabTest() {
        // list_friends returns whatever listed holds at call time and request_friend returns
        // requestAnswer. Tests change these fields between steps to change the backend's answers.
        // Every other procedure answers null.
        backend.answer = [this](const QString& procedure, const QJsonObject& params) -> QJsonValue {
            if (procedure == "list_friends")
                return listed;
            if (procedure == "request_friend")
                return requestAnswer;
            Q_UNUSED(params);
            return QJsonValue::Null;
        };
    }
    // Advances the virtual clock in 100 ms steps, for at most 50 steps (5 s), until the task
    // finishes. The test fails if the task is still running after that.
    void run(QCoro::Task<> task) {
        TaskProbe<void> probe(std::move(task));
        for (int i = 0; i < 50 && !probe.done(); ++i)
            clock.advance(100);
        ASSERT_TRUE(probe.done());
    }
    void loadLists() {
        // Against the double, one 100 ms step is enough for the first load to finish.
        TaskProbe<Status> probe(tab.load());
        clock.advance(100);
        ASSERT_TRUE(probe.done());
    }
    QJsonObject shown() const { return tab.toJson(); }
    QStringList names(const QJsonValue& list) const {
        QStringList out;
        for (const QJsonValue& row : list.toArray())
            out << row.toObject().value("name").toString();
        return out;
    }

    // clock is declared first because backend and tab are built from it. tab is declared last
    // because its hooks point at busy, notices, copied and opened, which must already exist.
    VirtualScheduler clock;
    FakeFriendsBackend backend{clock};
    Friends friends{backend};
    QJsonArray listed = rows(THREE_LISTS);
    QJsonValue requestAnswer = rows(R"([{"other_id": "n1", "name": "Nia", "status": "pending"}])");
    social::BusyLine busy{[] {}};
    QStringList notices;
    QStringList copied;
    QStringList opened;
    FriendsTab tab{friends, clock,
                   FriendsTab::Hooks{
                       .busy = [this]() -> social::BusyLine& { return busy; },
                       .notice = [this](const QString& text) { notices << text; },
                       .friendCode = [] { return QStringLiteral("K7M2Q9PX"); },
                       .copyText =
                           [this](const QString& text) {
                               // Reporting a successful copy is what lets the code box switch to
                               // its "Copied" label.
                               copied << text;
                               return true;
                           },
                       .openRigs = [this](const FriendEntry& e) { opened << e.id; },
                       .changed = [] {},
                   }};
};

} // namespace

// Only rows that are accepted and outgoing become friends. Gus is accepted but incoming, so he is
// dropped, as are the blocked row and the empty-id row.
TEST(FriendLists, RowsSortIntoTheThreeListsAndTheRestIsDropped) {
    const FriendLists lists = friendListsFromJson(rows(THREE_LISTS));
    EXPECT_EQ(lists.friends, (QList<FriendEntry>{{"f1", "Fern"}})) << "accepted and incoming is not listed";
    EXPECT_EQ(lists.incoming, (QList<FriendEntry>{{"r1", "Rae"}}));
    EXPECT_EQ(lists.outgoing, (QList<FriendEntry>{{"s1", "Sol"}}));
    // The name has 29 characters and is cut to 24: "Anonymous #" plus 13 digits.
    const auto longName = friendListsFromJson(rows(
        R"([{"other_id": "a", "name": "Anonymous #123456789012345678", "status": "accepted", "direction": "outgoing"}])"));
    EXPECT_EQ(longName.friends[0].name, "Anonymous #1234567890123") << "cut to its limit";
}

TEST_F(FriendsTabTest, ListsLoadWithTheirHeadingsBadgeAndEmptyTexts) {
    // Before any load there is a loading text and no badge.
    EXPECT_EQ(shown().value("loading"), "Loading your friends…");
    EXPECT_TRUE(tab.badge().isNull()) << "no badge before the lists have loaded";
    loadLists();
    EXPECT_TRUE(shown().value("loading").isNull());
    // The heading counts friends: Fern is the only one, so it reads (1).
    EXPECT_EQ(shown().value("heading"), "Friends (1)");
    EXPECT_EQ(names(shown().value("friends")), QStringList{"Fern"});
    EXPECT_EQ(
        shown().value("requests"),
        (QJsonObject{{"heading", "Requests (1)"}, {"rows", QJsonArray{QJsonObject{{"id", "r1"}, {"name", "Rae"}}}}}));
    EXPECT_EQ(shown().value("sent").toObject().value("heading"), "Sent (1)");
    // The badge counts incoming requests. One request gives the singular label.
    EXPECT_EQ(tab.badge(), (QJsonObject{{"count", 1}, {"label", "1 friend request"}}));
    EXPECT_EQ(shown().value("code").toObject().value("value"), "K7M2Q9PX");
    EXPECT_TRUE(shown().value("empty").isNull());

    // With no friends the heading drops its count and the empty text appears. With no outgoing
    // requests the sent block is null. Two requests give the plural label.
    listed = rows(R"([{"other_id": "r1", "name": "Rae", "status": "pending", "direction": "incoming"},
                      {"other_id": "r2", "name": "Ray", "status": "pending", "direction": "incoming"}])");
    run(tab.refresh());
    EXPECT_EQ(shown().value("heading"), "Friends");
    EXPECT_EQ(shown().value("empty"), "Nobody yet. Swap codes with someone.");
    EXPECT_TRUE(shown().value("sent").isNull());
    EXPECT_EQ(tab.badge().toObject().value("label"), "2 friend requests");
}

TEST_F(FriendsTabTest, RefreshCountsDownTenSecondsAfterEachSuccessAndNotAfterAFailure) {
    loadLists();
    EXPECT_EQ(shown().value("refresh"), (QJsonObject{{"label", "Refresh"}, {"disabled", false}}));
    TaskProbe<void> refreshing(tab.refresh());
    // While the reload is in flight the button shows "…" and is disabled.
    EXPECT_EQ(shown().value("refresh"), (QJsonObject{{"label", "…"}, {"disabled", true}}));
    clock.advance(100);
    // The first 100 ms completes the reload and starts a ten-second countdown.
    EXPECT_EQ(shown().value("refresh"), (QJsonObject{{"label", "10s"}, {"disabled", true}}));
    // A refresh pressed during the countdown makes no backend call.
    const auto callsBefore = backend.calls.size();
    run(tab.refresh());
    EXPECT_EQ(backend.calls.size(), callsBefore) << "no reload while counting down";
    // 9000 ms later the label reads "1s". After another 1000 ms the button is usable again.
    clock.advance(9000);
    EXPECT_EQ(shown().value("refresh").toObject().value("label"), "1s");
    clock.advance(1000);
    EXPECT_EQ(shown().value("refresh"), (QJsonObject{{"label", "Refresh"}, {"disabled", false}}));

    // The failure shows on the busy line and starts no countdown, and the earlier rows stay in
    // place.
    backend.failures.insert("list_friends", FakeFriendsBackend::error("Could not reach the Social server."));
    run(tab.refresh());
    EXPECT_EQ(busy.error(), "Could not reach the Social server.");
    EXPECT_EQ(shown().value("refresh").toObject().value("label"), "Refresh") << "a failure starts no countdown";
    EXPECT_EQ(names(shown().value("friends")), QStringList{"Fern"}) << "the lists keep their content";
}

TEST_F(FriendsTabTest, AddingByCodeSendsCapitalsAndTellsWhatHappened) {
    loadLists();
    // Input is put in capitals. Seven characters are not enough to send, so add reports Nothing.
    EXPECT_EQ(tab.setCodeInput("k7m2q9p", false), "K7M2Q9P");
    EXPECT_FALSE(shown().value("canAdd").toBool()) << "seven characters";
    EXPECT_EQ(tab.add(), FriendsTab::AddOutcome::Nothing);
    // Nine typed characters are cut to the first eight.
    EXPECT_EQ(tab.setCodeInput("n4c8t2wzq", false), "N4C8T2WZ") << "at most eight";
    EXPECT_TRUE(shown().value("canAdd").toBool());
    // add reports Sent and clears the field at once. The request itself goes out only when the
    // clock advances.
    EXPECT_EQ(tab.add(), FriendsTab::AddOutcome::Sent);
    EXPECT_EQ(shown().value("codeInput"), "") << "the field clears at once";
    clock.advance(1000);
    // The code goes as p_code in capitals. The list_friends count is two because the first call
    // came from loadLists.
    ASSERT_EQ(backend.callsTo("request_friend").size(), 1);
    EXPECT_EQ(backend.callsTo("request_friend")[0].params, (QJsonObject{{"p_code", "N4C8T2WZ"}}));
    EXPECT_EQ(backend.callsTo("list_friends").size(), 2) << "the lists reload";
    EXPECT_EQ(notices, QStringList{"Request sent to Nia."});

    // An empty answer falls back to the name "Added". The two accepted answers differ only in who
    // they name: r1 is an incoming request in the loaded lists, while f1 is already a friend.
    const struct {
        const char* answer;
        const char* notice;
    } cases[] = {
        {R"([])", "Request sent to Added."},
        {R"([{"other_id": "r1", "name": "Rae", "status": "accepted"}])", "You and Rae are friends now."},
        {R"([{"other_id": "f1", "name": "Fern", "status": "accepted"}])", "Fern is already your friend."},
    };
    for (const auto& c : cases) {
        notices.clear();
        requestAnswer = rows(c.answer);
        tab.setCodeInput("N4C8T2WZ", false);
        EXPECT_EQ(tab.add(), FriendsTab::AddOutcome::Sent);
        clock.advance(1000);
        EXPECT_EQ(notices, QStringList{c.notice}) << c.answer;
    }

    // A code that can't be one never reaches the backend's guessing limit.
    const auto sent = backend.callsTo("request_friend").size();
    // add still reports Sent, but the code is refused before any call, and the refusal shows on
    // the busy line.
    tab.setCodeInput("N4C8T2W0", false);
    EXPECT_EQ(tab.add(), FriendsTab::AddOutcome::Sent);
    clock.advance(1000);
    EXPECT_EQ(backend.callsTo("request_friend").size(), sent);
    EXPECT_EQ(busy.error(), BAD_CODE_TEXT);

    // A backend refusal shows as its message followed by its code in parentheses.
    backend.failures.insert("request_friend",
                            FakeFriendsBackend::error("Nobody has that code. Check it and try again.", "P0001"));
    tab.setCodeInput("N4C8T2WZ", false);
    tab.add();
    clock.advance(1000);
    EXPECT_EQ(busy.error(), "Nobody has that code. Check it and try again. (P0001)");
}

TEST_F(FriendsTabTest, SpookyOnlyOnHalloweenAndNothingIsSent) {
    loadLists();
    // "spooky" can be added only when the second argument is true. Then add reports Spooky, clears
    // the field and sends nothing.
    tab.setCodeInput("spooky", false);
    EXPECT_FALSE(shown().value("canAdd").toBool());
    tab.setCodeInput("spooky", true);
    EXPECT_TRUE(shown().value("canAdd").toBool());
    EXPECT_EQ(tab.add(), FriendsTab::AddOutcome::Spooky);
    EXPECT_EQ(shown().value("codeInput"), "");
    clock.advance(1000);
    EXPECT_TRUE(backend.callsTo("request_friend").isEmpty());
}

TEST_F(FriendsTabTest, AcceptDeclineRemoveAndCancelCallTheirProcedureThenReload) {
    loadLists();
    // Each action that finds its id calls one procedure and then reloads. Removing the outgoing s1
    // and the friend f1 both go out as unfriend with p_other.
    run(tab.accept("r1"));
    run(tab.remove("s1"));
    run(tab.remove("f1"));
    // Neither of these two lines makes any call, as the recorded sequence below shows.
    run(tab.remove("stranger")); // on no list: nothing to do
    run(tab.accept("f1"));       // not a request
    QStringList sequence;
    for (const auto& c : backend.calls)
        sequence << c.procedure + ' ' + QString::fromUtf8(QJsonDocument(c.params).toJson(QJsonDocument::Compact));
    EXPECT_EQ(sequence, (QStringList{"list_friends {}", R"(accept_friend {"p_requester":"r1"})", "list_friends {}",
                                     R"(unfriend {"p_other":"s1"})", "list_friends {}", R"(unfriend {"p_other":"f1"})",
                                     "list_friends {}"}));

    // A failed action shows its error and skips the reload, so unfriend stays the last call.
    backend.failures.insert("unfriend", FakeFriendsBackend::error("That request is gone.", "P0001"));
    run(tab.remove("r1"));
    EXPECT_EQ(busy.error(), "That request is gone. (P0001)");
    EXPECT_EQ(backend.calls.last().procedure, "unfriend") << "no reload after a failure";
}

TEST_F(FriendsTabTest, ProfilesOpensOnlyForAFriendAndCopyGivesFeedback) {
    loadLists();
    // Only ids on the friends list open the rigs view: r1 is a request, so it is ignored.
    tab.openRigs("r1");
    tab.openRigs("f1");
    EXPECT_EQ(opened, QStringList{"f1"});
    // The copy label reads "Copied" right after copying and is back to "Copy" once 1800 ms have
    // passed.
    tab.copyCode();
    EXPECT_EQ(copied, QStringList{"K7M2Q9PX"});
    EXPECT_EQ(shown().value("code").toObject().value("copyLabel"), "Copied");
    clock.advance(1800);
    EXPECT_EQ(shown().value("code").toObject().value("copyLabel"), "Copy");
}
