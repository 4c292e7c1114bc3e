// The boards: rows read from get_leaderboard's answer with their formats, and the Leaderboard
// tab as the page sees it (toJson) on virtual time against the procedures' double.
#include "FakeFriendsBackend.h"
#include "SocialFixture.h"
#include "social/LeaderboardModel.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace vorpin;
using namespace vorpin::social;
using namespace vorpin::test;

namespace {

QJsonArray jsonArray(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Builds the two-row board used by most tests. The first row is another player with two rigs and a
// fresh grade. The second is the signed-in user, whose cycles and seconds come as strings and who
// has a single rig. The caller picks the first row's name, so each stored board can be told apart
// by the name it shows.
QJsonArray twoRows(const char* firstName) {
    QJsonArray rows = jsonArray(R"([
        {"user_id": "u1", "name": "", "cycles": 40, "seconds": 11100, "is_me": false,
         "device_types": ["switch2", "switchgo"], "freshness": "fresh",
         "devices": [{"type": "switch2", "cycles": 30, "seconds": 9000},
                     {"type": "switchgo", "cycles": 10, "seconds": 2100}]},
        {"user_id": "me", "name": "Anonymous #1001", "cycles": "7", "seconds": "45", "is_me": true,
         "device_types": ["switch2"], "devices": [{"type": "switch2", "cycles": 7, "seconds": 45}]}
    ])");
    // QJsonArray hands out copies, so the first row is taken out, edited and written back in its
    // place.
    QJsonObject first = rows[0].toObject();
    first.insert("name", QString::fromUtf8(firstName));
    rows[0] = first;
    return rows;
}

} // namespace

TEST(LeaderboardRows, FieldsNumbersAndMarksAsTheBackendSendsThem) {
    const auto rows = boardRowsFromJson(jsonArray(R"([
        {"user_id": "a", "name": "<b>Zed</b>", "cycles": "12", "seconds": 3600.0, "is_me": true,
         "device_types": ["switchgo", 5], "freshness": "aging",
         "devices": [{"type": "switchgo", "cycles": "3", "seconds": "x"}, {"type": "switch3"}, 7]},
        "not a row",
        {"user_id": "b", "name": "Anonymous #12345678901234567890", "cycles": null, "freshness": "rotten"}
    ])"));
    // The bare string "not a row" is dropped, which leaves two rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_EQ(rows[0].name, "<b>Zed</b>") << "shown as text by the page, never changed";
    EXPECT_EQ(rows[0].cycles, 12);
    // A float such as 3600.0 is read as the whole number 3600.
    EXPECT_EQ(rows[0].seconds, 3600);
    EXPECT_TRUE(rows[0].isMe);
    // The number 5 in device_types is not a string and is dropped.
    EXPECT_EQ(rows[0].deviceTypes, QStringList{"switchgo"});
    // The bare 7 in devices is not an object and is dropped, which leaves two devices.
    ASSERT_EQ(rows[0].devices.size(), 2);
    // The string "3" reads as 3 cycles, and "x" for seconds reads as 0.
    EXPECT_EQ(rows[0].devices[0], (BoardDevice{"switchgo", "Switch Go", 3, 0}));
    EXPECT_EQ(rows[0].devices[1].label, "Switch 2") << "any type but switchgo";
    EXPECT_EQ(rows[0].freshness, "aging");

    EXPECT_EQ(rows[1].rank, 2) << "rank counts the rows kept";
    EXPECT_EQ(rows[1].cycles, 0);
    EXPECT_TRUE(rows[1].deviceTypes.isEmpty());
    EXPECT_TRUE(rows[1].devices.isEmpty());
    EXPECT_FALSE(rows[1].freshness) << "an unknown grade shows no dot";
    // The twenty-digit name is longer than SHOWN_NAME_MAX and is cut down to that many characters.
    EXPECT_EQ(rows[1].name.size(), SHOWN_NAME_MAX) << "cut to its limit";
}

// Each case maps the device_types list to the summary line. Types other than switch2 and switchgo
// add nothing. Switch 2 comes before Switch Go whatever the input order, and a count with "×" is
// added only when a type appears more than once.
TEST(LeaderboardRows, DeviceSummaryAndFreshnessTexts) {
    const struct {
        QStringList types;
        std::optional<QString> summary;
    } cases[] = {
        {{}, std::nullopt},
        {{"switch3"}, std::nullopt},
        {{"switchgo"}, "Switch Go"},
        {{"switchgo", "switch2"}, "Switch 2 · Switch Go"},
        {{"switch2", "switch2", "switchgo"}, "2× Switch 2 · Switch Go"},
        {{"switchgo", "switchgo", "switchgo", "x"}, "3× Switch Go"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceSummary(c.types), c.summary) << c.types.join(',').toStdString();

    EXPECT_EQ(freshnessText("fresh"), "Synced in the last week");
    EXPECT_EQ(freshnessText("aging"), "Last synced 1 to 4 weeks ago");
    EXPECT_EQ(freshnessText("stale"), "Not synced in 30+ days");
    // The grade match is case-sensitive, so "Fresh" gets no text.
    EXPECT_FALSE(freshnessText("Fresh"));
}

// Each test's board talks to a fake backend that answers get_leaderboard from the boards hash. The
// key is "scope/window", taken from the call's parameters. A key with no stored board answers an
// empty array.
class LeaderboardModelTest : public SocialFixture {
protected:
    LeaderboardModelTest() {
        friends.answer = [this](const QString&, const QJsonObject& p) {
            return QJsonValue(boards.value(p.value("p_scope").toString() + '/' + p.value("p_window").toString()));
        };
    }
    QJsonObject shown() const { return board.toJson(); }
    QJsonObject row(int i) const { return shown().value("rows").toArray().at(i).toObject(); }
    // Returns the key of the one tab marked selected in the named bar ("scopes" or "windows"). It
    // returns an empty string if no tab is selected.
    QString selected(const char* bar) const {
        for (const QJsonValue& t : shown().value(bar).toArray())
            if (t.toObject().value("selected").toBool())
                return t.toObject().value("key").toString();
        return {};
    }

    FakeFriendsBackend friends{clock};
    QHash<QString, QJsonArray> boards;
    // Counts how often the model reports a change through the callback given below.
    int changes = 0;
    // Declared after friends and changes, so both already exist when the model is built with them.
    LeaderboardModel board{friends, [this] { ++changes; }};
};

TEST_F(LeaderboardModelTest, OpensOnGlobalAllTimeAndShowsRowsWithTheirTexts) {
    boards.insert("global/lifetime", twoRows("Kestrel"));
    // The probe starts a load that is still pending on virtual time, so the loading state can be
    // read before the answer lands.
    TaskProbe<void> opening(board.open());
    EXPECT_EQ(shown().value("loading"), "Loading the board…");
    EXPECT_TRUE(shown().value("empty").isNull()) << "no empty text while loading";
    finish(board.open());
    ASSERT_EQ(friends.calls.size(), 2);
    // The default choice is global scope and the lifetime window, with a limit of 100 rows.
    EXPECT_EQ(friends.calls[0].params,
              (QJsonObject{{"p_window", "lifetime"}, {"p_scope", "global"}, {"p_limit", 100}}));
    EXPECT_EQ(selected("scopes"), "global");
    EXPECT_EQ(selected("windows"), "lifetime");
    EXPECT_TRUE(shown().value("note").isNull());
    EXPECT_TRUE(shown().value("loading").isNull());

    EXPECT_EQ(row(0).value("rank"), 1);
    EXPECT_EQ(row(0).value("name"), "Kestrel");
    EXPECT_EQ(row(0).value("summary"), "Switch 2 · Switch Go");
    EXPECT_EQ(row(0).value("freshness"), (QJsonObject{{"value", "fresh"}, {"text", "Synced in the last week"}}));
    EXPECT_EQ(row(0).value("toggle"), (QJsonObject{{"label", "Per device"}, {"expanded", false}}));
    // 11100 seconds is 3 hours (10800) plus 300 seconds, so it shows as "3h 5m".
    EXPECT_EQ(row(0).value("totals"), (QJsonObject{{"cycles", "40 cycles"}, {"duration", "3h 5m"}}));
    EXPECT_FALSE(row(0).value("me").toBool());

    EXPECT_TRUE(row(1).value("me").toBool());
    EXPECT_TRUE(row(1).value("toggle").isNull()) << "one rig: totals only";
    // The string values "7" and "45" are read as numbers, and a duration under a minute shows in
    // seconds.
    EXPECT_EQ(row(1).value("totals"), (QJsonObject{{"cycles", "7 cycles"}, {"duration", "45s"}}));
    EXPECT_TRUE(row(1).value("freshness").isNull());

    board.toggleDevices("u1");
    // The toggle on the single-rig row does nothing, so row 1 still shows its totals below.
    board.toggleDevices("me"); // no rigs to show one by one
    EXPECT_EQ(row(0).value("toggle"), (QJsonObject{{"label", "Total"}, {"expanded", true}}));
    EXPECT_TRUE(row(0).value("totals").isNull());
    // 9000 seconds is 2h 30m and 2100 seconds is 35m, one entry per rig in the order the backend
    // sent them.
    EXPECT_EQ(row(0).value("devices"),
              QJsonArray({QJsonObject{{"label", "Switch 2"}, {"cycles", "30 cycles"}, {"duration", "2h 30m"}},
                          QJsonObject{{"label", "Switch Go"}, {"cycles", "10 cycles"}, {"duration", "35m"}}}));
    EXPECT_FALSE(row(1).value("totals").isNull());

    // A new load collapses every row.
    EXPECT_TRUE(board.selectWindow("weekly"));
    // 200 ms lets the weekly load finish. No weekly board is stored, so it shows no rows.
    clock.advance(200);
    EXPECT_EQ(shown().value("rows").toArray().size(), 0);
    EXPECT_TRUE(board.selectWindow("lifetime"));
    clock.advance(200);
    // Coming back to lifetime reloads the board, and u1's row is collapsed again even though it
    // was expanded before.
    EXPECT_EQ(row(0).value("toggle").toObject().value("expanded"), false);
}

TEST_F(LeaderboardModelTest, OnlyTheLastChoiceShowsAndNotesAndEmptyTextsFollowTheChoice) {
    boards.insert("global/lifetime", twoRows("Lifetime"));
    boards.insert("global/weekly", twoRows("Weekly"));
    finish(board.open());
    // The first weekly load takes 500 ms. The lifetime and weekly loads that follow take 100 ms
    // each, so the earliest choice answers last. Only the answer to the final choice may reach the
    // rows.
    friends.latencies.insert("get_leaderboard", 500);
    EXPECT_TRUE(board.selectWindow("weekly"));
    clock.advance(100);
    friends.latencies.insert("get_leaderboard", 100);
    EXPECT_TRUE(board.selectWindow("lifetime"));
    EXPECT_TRUE(board.selectWindow("weekly"));
    clock.advance(1000);
    EXPECT_EQ(row(0).value("name"), "Weekly");
    EXPECT_EQ(selected("windows"), "weekly");
    // A note is shown for the weekly window but not for lifetime.
    EXPECT_TRUE(shown().value("note").toString().startsWith("Counted from daily snapshots"));

    // Unknown keys are refused with false and change nothing.
    EXPECT_FALSE(board.selectWindow("daily"));
    EXPECT_FALSE(board.selectScope("everyone"));
    const auto before = friends.calls.size();
    EXPECT_TRUE(board.selectWindow("weekly"));
    // Choosing the current window again returns true but issues no call.
    EXPECT_EQ(friends.calls.size(), before) << "the same choice loads nothing";

    EXPECT_TRUE(board.selectScope("friends"));
    clock.advance(200);
    // The empty text depends on the scope: the friends scope points to adding friends by code.
    EXPECT_EQ(shown().value("empty"), "No friends on the board yet. Add someone by code from your profile.");
    EXPECT_TRUE(board.selectScope("global"));
    EXPECT_TRUE(board.selectWindow("monthly"));
    clock.advance(200);
    EXPECT_EQ(shown().value("empty"), "Nothing here yet. Be the first.");
}

TEST_F(LeaderboardModelTest, AFailedLoadKeepsTheRowsAndAnotherChoiceTriesAgain) {
    boards.insert("global/lifetime", twoRows("Kept"));
    boards.insert("friends/lifetime", twoRows("Friend"));
    finish(board.open());
    // From here on, every get_leaderboard call fails with this message and code.
    friends.failures.insert("get_leaderboard", FakeFriendsBackend::error("Unknown scope", "22023"));
    EXPECT_TRUE(board.selectScope("friends"));
    clock.advance(200);
    // The error shows as "message (code)".
    EXPECT_EQ(shown().value("error"), "Unknown scope (22023)");
    // The rows of the last good load stay visible, so no empty text is shown either.
    EXPECT_EQ(row(0).value("name"), "Kept");
    EXPECT_TRUE(shown().value("empty").isNull());

    friends.failures.clear();
    EXPECT_TRUE(board.selectWindow("monthly"));
    // The error text goes away as soon as a new load starts, before any answer.
    EXPECT_TRUE(shown().value("error").isNull()) << "cleared as the load starts";
    // The scope stayed on friends after the failed load, so this lifetime choice loads the friends
    // board. The monthly load is superseded.
    EXPECT_TRUE(board.selectWindow("lifetime"));
    clock.advance(200);
    EXPECT_EQ(row(0).value("name"), "Friend");
}
