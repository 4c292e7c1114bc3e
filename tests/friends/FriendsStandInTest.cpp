// Friends, what they see of each other, profile names and the boards against the real backend
// stand-in, with accounts made by the test. One test: the stand-in's database is shared by its
// steps.
#include "friends/Friends.h"
#include "friends/ProfileNames.h"
#include "social/Leaderboard.h"
#include "social/StandInProcess.h"
#include "social/SupabaseDeviceBackend.h"
#include "social/SupabaseFriendsBackend.h"
#include "socialsync/SyncFixture.h"

using namespace vorpin;
using namespace vorpin::friends;
using namespace vorpin::social;
using namespace vorpin::test;

namespace {

struct Person : StandInDevice {
    explicit Person(const BackendSettings& settings) : StandInDevice(settings) {
        const auto made = run(account.createAccount());
        if (!made)
            throw std::runtime_error(made.error().toStdString());
        id = made.value().identity.userId;
        code = made.value().identity.friendCode;
        name = made.value().identity.displayName;
    }

    // A claimed rig of its own with the given totals, uploaded.
    QString uploadRig(const QString& serial, int cycles, int seconds) {
        // Starts from the fixture's linked rig and sets its serial and totals. It then claims the
        // rig, which gives the device id used later for renames and profile names, and syncs it.
        // It throws when the sync returns an error or reports that nothing was synced.
        rig = SyncFixture::linkedRig();
        rig.linkSerial = serial;
        rig.stats->totalHeatingCycles = cycles;
        rig.stats->totalTimeSeconds = seconds;
        deviceId = run(devices.claimRig(*socialsync::linkIdentity(rig))).value();
        const auto synced = run(sync.syncDevice(rig, {true, {}}));
        if (!synced || !synced.value().synced)
            throw std::runtime_error("upload failed: " + synced.error().toStdString());
        return deviceId;
    }
    // Adds to the totals already held in rig and syncs the same rig again, so it needs uploadRig
    // to have run first. For example, Ann at 120 cycles and 4000 seconds becomes 126 and 4300
    // after uploadMore(6, 300).
    void uploadMore(int cycles, int seconds) {
        rig.stats->totalHeatingCycles += cycles;
        rig.stats->totalTimeSeconds += seconds;
        const auto synced = run(sync.syncDevice(rig, {true, {}}));
        if (!synced)
            throw std::runtime_error(synced.error().toStdString());
    }
    // Sends a change list that holds one field and its new value, and throws when the change is
    // refused.
    void setPrivacy(Privacy field, bool value) {
        if (!run(account.updatePrivacy(PrivacyChanges{{{field, value}}})))
            throw std::runtime_error("privacy not changed");
    }
    FriendLists lists() { return run(friends.listFriends()).value(); }
    // Turns each board row into its user id, with "*" in front of the caller's own row. This lets
    // the test compare order and self-marking as plain string lists, for example {bob.id, "*" +
    // ann.id} on Ann's friends board.
    QStringList board(const char* window, const char* scope) {
        const auto rows = run(fetchLeaderboard(friendsBackend, window, scope));
        if (!rows)
            throw std::runtime_error(rows.error().toStdString());
        QStringList out;
        for (const BoardRow& row : rows.value())
            out << (row.isMe ? QStringLiteral("*") : QString()) + row.userId;
        return out;
    }

    // Members are built in the order they are declared. backend comes before devices, devices and
    // backend come before sync, and friendsBackend comes before friends and names. Moving one
    // above a member it uses would pass an unbuilt object to its constructor.
    SupabaseDeviceBackend backend{provider};
    SocialDevices devices{backend, store};
    socialsync::SocialSync sync{devices, backend, store, scheduler};
    SupabaseFriendsBackend friendsBackend{provider};
    Friends friends{friendsBackend};
    ProfileNames names{friendsBackend, devices, store};
    QString id;
    QString code;
    QString name;
    // Kept after uploadRig so that uploadMore grows the same rig's totals instead of starting
    // again.
    rig::RigState rig;
    QString deviceId;
};

// Keeps only the ids, in list order, so list checks don't depend on display names.
QStringList ids(const QList<FriendEntry>& entries) {
    QStringList out;
    for (const FriendEntry& e : entries)
        out << e.id;
    return out;
}

} // namespace

TEST(FriendsStandIn, RequestsPrivacyNamesAndBoards) {
    StandInProcess standIn(QStringLiteral("cpp-friends"));
    ASSERT_TRUE(standIn.running()) << standIn.error().toStdString();
    Person ann(standIn.settings()), bob(standIn.settings()), cid(standIn.settings());

    // Ann asks Bob by his code typed in small letters; Bob accepts.
    const auto asked = ann.run(ann.friends.requestFriend(bob.code.toLower() + QStringLiteral(" ")));
    // The code is lowercased and has a trailing space, yet it still finds Bob. The request is not
    // yet accepted because Bob has not asked Ann.
    ASSERT_TRUE(asked) << asked.error().toStdString();
    EXPECT_EQ(asked.value().name, bob.name);
    EXPECT_FALSE(asked.value().accepted);
    EXPECT_EQ(ids(ann.lists().outgoing), QStringList{bob.id});
    EXPECT_EQ(ids(bob.lists().incoming), QStringList{ann.id});
    // Accepting takes the requester's user id, not their code.
    ASSERT_TRUE(bob.run(bob.friends.acceptFriend(ann.id)));
    EXPECT_EQ(ids(ann.lists().friends), QStringList{bob.id});
    EXPECT_EQ(ids(bob.lists().friends), QStringList{ann.id}) << "both see the friendship as theirs";

    // Cid asks Ann, Ann asks back: friends at once. Then Ann ends it.
    ASSERT_TRUE(cid.run(cid.friends.requestFriend(ann.code)));
    // Cid has already asked Ann, so Ann's own request comes back accepted and no separate accept
    // step is needed.
    const auto back = ann.run(ann.friends.requestFriend(cid.code));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back.value().accepted);
    // Removing the friend clears the friendship on both sides: Cid is left with no friends.
    ASSERT_TRUE(ann.run(ann.friends.removeFriend(cid.id)));
    EXPECT_EQ(ids(ann.lists().friends), QStringList{bob.id});
    EXPECT_TRUE(cid.lists().friends.isEmpty());

    // Codes that find nobody, or oneself.
    EXPECT_EQ(ann.run(ann.friends.requestFriend(ann.code)).error(), "That's your own code. (22023)");
    // All eight letters are the same and differ from the first letter of Ann's code, so this can
    // never be her own code.
    const QString nobody = ann.code.startsWith(u'Z') ? QStringLiteral("YYYYYYYY") : QStringLiteral("ZZZZZZZZ");
    EXPECT_EQ(ann.run(ann.friends.requestFriend(nobody)).error(),
              "Nobody has that code. Check it and try again. (P0001)");

    // Bob's rig, a nickname and a profile name; what Ann sees follows Bob's choices.
    bob.uploadRig(QStringLiteral("BOB-0001"), 300, 9000);
    ASSERT_TRUE(bob.run(bob.devices.renameSlot(bob.deviceId, QStringLiteral("Den rig"))));
    // The messy name comes back trimmed and with its tab turned into a single space. Slot 1 is
    // read back at index 0 of the names.
    const auto stored = bob.run(bob.names.save(bob.deviceId, QString(), 1, QStringLiteral("  Morning\tHit ")));
    ASSERT_TRUE(stored) << stored.error().toStdString();
    EXPECT_EQ(stored.value(), "Morning Hit");
    // The lookup passes a name that is not Bob's nickname, yet it still finds his device through
    // the serial.
    const auto loaded = bob.run(bob.names.load("switch2", QStringLiteral("BOB-0001"), QStringLiteral("Kitchen Rig")));
    ASSERT_TRUE(loaded && loaded.value());
    EXPECT_EQ(loaded.value()->names[0], "Morning Hit") << "read back";
    EXPECT_EQ(loaded.value()->deviceId, bob.deviceId);

    // Each case sets all three switches, so no setting carries over from the case before it. The
    // last case has publishing off while the other two are on.
    const struct {
        bool publish, deviceNames, profileNames;
    } choices[] = {
        {true, false, false}, {true, true, false}, {true, false, true}, {true, true, true}, {false, true, true}};
    for (const auto& c : choices) {
        bob.setPrivacy(Privacy::PublishProfiles, c.publish);
        bob.setPrivacy(Privacy::ShowDeviceNames, c.deviceNames);
        bob.setPrivacy(Privacy::ShowProfileNames, c.profileNames);
        const auto seen = ann.run(ann.friends.listFriendDevices()).value();
        // Tags failures with the case as three digits, for example "110" for published with device
        // names shown and profile names hidden.
        const std::string what =
            std::to_string(c.publish) + std::to_string(c.deviceNames) + std::to_string(c.profileNames);
        // With publishing off Ann sees no device at all, whatever the other two switches say.
        if (!c.publish) {
            EXPECT_TRUE(seen.isEmpty()) << what;
            continue;
        }
        ASSERT_EQ(seen.size(), 1) << what;
        EXPECT_EQ(seen[0].ownerId, bob.id);
        // All five profiles are listed whether or not they have names.
        EXPECT_EQ(seen[0].profiles.size(), 5) << what;
        EXPECT_EQ(seen[0].totalCycles, 300);
        EXPECT_EQ(seen[0].nickname, c.deviceNames ? std::optional<QString>("Den rig") : std::nullopt) << what;
        EXPECT_EQ(seen[0].profileNames.has_value(), c.profileNames) << what;
        if (c.profileNames) {
            EXPECT_EQ((*seen[0].profileNames)[0], "Morning Hit");
        }
    }
    // Cid is not Bob's friend at this point: his only friendship, with Ann, was removed.
    EXPECT_TRUE(cid.run(cid.friends.listFriendDevices()).value().isEmpty()) << "not a friend";
    // The loop ended with publishing off, so it is turned back on before the boards are checked.
    bob.setPrivacy(Privacy::PublishProfiles, true);

    // The boards: Cid is off the global board but on his friends'.
    ann.uploadRig(QStringLiteral("ANN-0001"), 120, 4000);
    cid.uploadRig(QStringLiteral("CID-0001"), 500, 20000);
    cid.setPrivacy(Privacy::ShowOnGlobal, false);
    // Cid becomes Bob's friend, so Cid appears on Bob's friends board even though he hides from
    // the global one.
    ASSERT_TRUE(cid.run(cid.friends.requestFriend(bob.code)));
    ASSERT_TRUE(bob.run(bob.friends.acceptFriend(cid.id)));
    const QStringList global = ann.board("lifetime", "global");
    EXPECT_FALSE(global.contains(cid.id));
    EXPECT_LT(global.indexOf(bob.id), global.indexOf("*" + ann.id)) << global.join(' ').toStdString();
    // Cid is missing here because he is Bob's friend, not Ann's.
    EXPECT_EQ(ann.board("lifetime", "friends"), (QStringList{bob.id, "*" + ann.id}));
    EXPECT_EQ(bob.board("lifetime", "friends"), (QStringList{cid.id, "*" + bob.id, ann.id}));
    // Cid hid himself from the global board, but his own view of it still includes his row.
    EXPECT_TRUE(cid.board("lifetime", "global").contains("*" + cid.id)) << "one always sees oneself";

    // This week and this month count what rigs gained since their first snapshot.
    standInDatabase(standIn.dataDir(), QStringLiteral("psql"),
                    {QStringLiteral("-c"), QStringLiteral("update public.device_stats set cycles_budget_from = "
                                                          "now() - interval '1 hour', seconds_budget_from = now() - "
                                                          "interval '1 hour'")});
    // Ann gains 6 cycles and Bob gains 2, while Cid gains nothing. This is why Ann leads Bob on
    // the weekly and monthly boards below, even though Bob leads on lifetime.
    ann.uploadMore(6, 300);
    bob.uploadMore(2, 100);
    for (const char* window : {"weekly", "monthly"}) {
        EXPECT_EQ(ann.board(window, "friends"), (QStringList{"*" + ann.id, bob.id})) << window;
        const QStringList rows = bob.board(window, "global");
        EXPECT_LT(rows.indexOf(ann.id), rows.indexOf("*" + bob.id)) << window;
        EXPECT_FALSE(rows.contains(cid.id)) << "off the global board";
    }
}
