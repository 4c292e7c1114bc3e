/*
 * Tests the prompt that asks whether a newly connected rig is the account's: when it opens, what
 * it shows, and what yes, no and never do. makeQuestion builds a question over a given
 * SocialDevices, with hooks that read the fixture's socialOn and the fake backend's userId and
 * that count claims. A fresh SocialDevices on the same store stands for a new app run. connect
 * links a rig under a connection id and lets its checks finish, and bump makes a watched change on
 * the same connection.
 */
#include "socialsync/ClaimQuestion.h"
#include "SyncFixture.h"

namespace vorpin::test {
namespace {

class ClaimQuestionTest : public SyncFixture {
public:
    std::unique_ptr<socialsync::ClaimQuestion> makeQuestion(social::SocialDevices& d) {
        return std::make_unique<socialsync::ClaimQuestion>(
            facade, d, sync,
            socialsync::ClaimQuestion::Hooks{
                .socialOn = [this] { return socialOn; },
                .configured = [] { return true; },
                .signedIn = [this]() -> QCoro::Task<bool> { co_return backend.userId.has_value(); },
                .claimed = [this] { ++claims; },
            });
    }
    // The rig's link comes up (connection id), and its checks run to their end.
    void connect(int connectionId, std::function<void(rig::RigState&)> change = {}) {
        rig::RigState state = linkedRig(connectionId);
        if (change)
            change(state);
        setRig(state);
        // One second lets the ownership lookup finish, since each backend call takes 100 ms.
        clock.advance(1000);
    }
    void bump() {
        // Raising linkA3 by one is a watched change, enough to start the checks again.
        patchRig([&](rig::RigStatePatch& p) { p.linkA3 = controller.getState().linkA3 + 1; });
        clock.advance(1000);
    }
    bool asked() const { return question->isShowing(); }

    bool socialOn = true;
    int claims = 0;
    // This is built over the fixture's devices; tests that need another SocialDevices replace it
    // through makeQuestion.
    std::unique_ptr<socialsync::ClaimQuestion> question = makeQuestion(devices);
};

TEST_F(ClaimQuestionTest, AsksAboutAnUnclaimedRigWithItsName) {
    connect(1);
    ASSERT_TRUE(asked());
    EXPECT_EQ(question->toJson(), (QJsonObject{{"open", true},
                                               {"title", "Is this your rig?"},
                                               {"rigName", "Kitchen Rig"},
                                               {"body", "Yes adds its sessions to your stats."},
                                               {"yesLabel", "Yes"},
                                               {"noLabel", "No"},
                                               {"neverLabel", "Don't ask for this rig"},
                                               {"busy", false}}));
    EXPECT_EQ(backend.count("matchDevice"), 0) << "asking creates nothing";
}

TEST_F(ClaimQuestionTest, ARigWithoutANameShowsItsModel) {
    connect(1, [](rig::RigState& s) { s.linkName.reset(); });
    EXPECT_EQ(question->toJson().value("rigName").toString(), QStringLiteral("Switch 2"));
}

TEST_F(ClaimQuestionTest, NoQuestionUnlessEverythingIsThere) {
    using Setup = std::function<void(ClaimQuestionTest&, social::SocialDevices&, rig::RigState&)>;
    // Each case breaks one condition on a rig that would otherwise be asked about.
    const struct {
        const char* what;
        Setup change;
    } cases[] = {
        {"Social off", [](ClaimQuestionTest& t, social::SocialDevices&, rig::RigState&) { t.socialOn = false; }},
        {"post-connect reads",
         [](ClaimQuestionTest&, social::SocialDevices&, rig::RigState& s) { s.postConnectSyncing = true; }},
        {"identity arriving", [](ClaimQuestionTest&, social::SocialDevices&, rig::RigState& s) { s.linkA3 = 4; }},
        {"no serial", [](ClaimQuestionTest&, social::SocialDevices&, rig::RigState& s) { s.linkSerial.reset(); }},
        {"no session", [](ClaimQuestionTest& t, social::SocialDevices&, rig::RigState&) { t.backend.userId.reset(); }},
        {"ignored",
         [](ClaimQuestionTest&, social::SocialDevices& d, rig::RigState& s) { d.ignoreRig(s.linkSerial, false); }},
        {"already the account's", [](ClaimQuestionTest& t, social::SocialDevices&, rig::RigState& s) { t.claim(s); }},
    };
    // Every case links under a new connection id, so each setRig is a new connection.
    int connection = 0;
    for (const auto& c : cases) {
        socialOn = true;
        // These lines undo what an earlier case may have changed: the session, the backend's rows
        // and the locally claimed list.
        backend.userId = QStringLiteral("user-1");
        backend.devices.clear();
        devices.clearClaimedRigs();
        // Each case gets its own SocialDevices, and the question is rebuilt over it.
        social::SocialDevices fresh{backend, store};
        question = makeQuestion(fresh);
        rig::RigState state = linkedRig(++connection);
        c.change(*this, fresh, state);
        setRig(state);
        clock.advance(1000);
        EXPECT_FALSE(asked()) << c.what;
        // The question is dropped before this iteration's SocialDevices goes out of scope, because
        // the question was built over it.
        question.reset();
    }
}

TEST_F(ClaimQuestionTest, AConnectionChangedDuringTheCheckIsNotAsked) {
    setRig(linkedRig(1));
    clock.advance(50); // the ownership check is under way
    // The connection changes while its check is pending, so the result is not used to ask.
    patchRig([&](rig::RigStatePatch& p) { p.linkA3 = 6; });
    clock.advance(1000);
    EXPECT_FALSE(asked());
    bump();
    EXPECT_FALSE(asked()) << "that connection isn't considered again";
    connect(2);
    EXPECT_TRUE(asked());
}

TEST_F(ClaimQuestionTest, WatchedFieldsResentUnchangedDuringTheCheckDoNotCancelIt) {
    setRig(linkedRig(1));
    clock.advance(50); // the ownership check is under way; the rig reports the same link again
    // Every watched field is sent again with the value it already has, and the check must still
    // run on and ask.
    patchRig([&](rig::RigStatePatch& p) {
        const rig::RigState& now = controller.getState();
        p.connected = now.connected;
        p.connectionId = now.connectionId;
        p.linkA3 = now.linkA3;
        p.linkSerial = now.linkSerial;
        p.postConnectSyncing = now.postConnectSyncing;
    });
    clock.advance(1000);
    EXPECT_TRUE(asked());
}

TEST_F(ClaimQuestionTest, AFailedCheckTriesAgainOnTheNextChange) {
    // The failing findDevice ends the check without asking; after failures are cleared, the next
    // watched change runs it again.
    backend.failures.insert(QStringLiteral("findDevice"), FakeDeviceBackend::error("offline", ""));
    connect(1);
    EXPECT_FALSE(asked());
    backend.failures.clear();
    bump();
    EXPECT_TRUE(asked());
}

TEST_F(ClaimQuestionTest, ClosesWhenItsConnectionEnds) {
    connect(1);
    ASSERT_TRUE(asked());
    // Disconnecting closes the prompt at once, with no clock advance.
    patchRig([&](rig::RigStatePatch& p) { p.connected = false; });
    EXPECT_FALSE(asked());
    connect(2);
    ASSERT_TRUE(asked());
    // A new connection id counts as a new connection, so the checks run and the prompt opens for
    // it.
    patchRig([&](rig::RigStatePatch& p) { p.connectionId = 3; });
    clock.advance(1000);
    EXPECT_TRUE(asked()) << "asked again for the new connection";
}

TEST_F(ClaimQuestionTest, YesClaimsAndUploadsNoAndNeverStopAsking) {
    connect(1);
    // spawn starts answerYes without waiting for it, so the busy state can be read while
    // matchDevice is still under its latency.
    spawn(question->answerYes(), QStringLiteral("yes"));
    EXPECT_EQ(question->toJson().value("yesLabel").toString(), QStringLiteral("Adding…"));
    EXPECT_TRUE(question->toJson().value("busy").toBool());
    question->answerNo(); // can't close while adding
    EXPECT_TRUE(asked());
    // Two seconds cover the claim and the upload that follows it.
    clock.advance(2000);
    EXPECT_FALSE(asked());
    EXPECT_EQ(claims, 1);
    ASSERT_EQ(backend.devices.size(), 1);
    EXPECT_EQ(backend.devices[0].shareCode.toString(), socialsync::buildShareCode(linkedRig(1)));
    EXPECT_EQ(backend.count("upsertDeviceStats"), 1) << backend.calls.join(' ').toStdString();
}

TEST_F(ClaimQuestionTest, AFailedClaimLeavesTheQuestionOpen) {
    connect(1);
    // A refused claim must leave the prompt open, not busy, and uncounted.
    backend.failures.insert(QStringLiteral("matchDevice"),
                            FakeDeviceBackend::error("Your profile already has 20 rigs", "P0001"));
    finish(question->answerYes());
    EXPECT_TRUE(asked());
    EXPECT_FALSE(question->toJson().value("busy").toBool());
    EXPECT_EQ(claims, 0);
}

TEST_F(ClaimQuestionTest, NoHoldsForTheRunNeverForGood) {
    connect(1);
    // No stops asking only for the life of this SocialDevices, so connection 2 in the same run is
    // not asked about.
    question->answerNo();
    EXPECT_FALSE(asked());
    connect(2);
    EXPECT_FALSE(asked()) << "same run";
    // A new SocialDevices on the same store stands for the next app run.
    social::SocialDevices nextRun{backend, store};
    question = makeQuestion(nextRun);
    connect(3);
    EXPECT_TRUE(asked()) << "after a restart";
    // Never is kept through the shared store, so a later SocialDevices still won't ask.
    question->answerNever();
    social::SocialDevices later{backend, store};
    question = makeQuestion(later);
    connect(4);
    EXPECT_FALSE(asked());
    // An upload that finds it isn't the account's asks anyway; yes takes it off the list.
    question->ask();
    ASSERT_TRUE(asked());
    finish(question->answerYes());
    clock.advance(2000); // the upload after the claim ends too
    EXPECT_FALSE(later.isRigIgnored(linkedRig().linkSerial));
    question.reset();
}

TEST_F(ClaimQuestionTest, WaitsBehindAnotherPrompt) {
    // Held stands for another prompt on screen; the question waits, reports open as false, and
    // shows once released.
    question->setHeld(true);
    connect(1);
    EXPECT_FALSE(asked());
    EXPECT_FALSE(question->toJson().value("open").toBool());
    question->setHeld(false);
    EXPECT_TRUE(asked());
}

} // namespace
} // namespace vorpin::test
