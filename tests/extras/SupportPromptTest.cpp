/*
 * These tests cover SupportPrompt, which counts completed heating sessions in a KeyValueStore and,
 * from the third on, opens a one-time question after a wait on a VirtualScheduler. start() builds
 * the prompt over the fixture's store. Its writer callback records each answer and stores it, and
 * its open and session-ended notices are logged so tests can check their exact order. The tests
 * drive observeRig with a link flag then a heating flag. The session count is stored as text, and
 * unreadable counts or answers read as none.
 */
#include "extras/SupportPrompt.h"
#include "runtime/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::extras;

namespace {

struct PromptFixture : ::testing::Test {
    KeyValueStore store;
    VirtualScheduler clock;
    // The prompt is optional so a test can seed the store first. emplace in start() replaces any
    // earlier prompt.
    std::optional<SupportPrompt> prompt;
    std::vector<bool> opened;
    int sessionEnds = 0;
    QStringList written; // answers handed to the settings store

    void start() {
        // The writer both logs and stores. written therefore shows only answers that went through
        // the prompt, not values a test set on the store directly.
        prompt.emplace(store, clock, [this](const QString& answer) {
            written.append(answer);
            store.set(SUPPORT_ANSWER_KEY, answer);
        });
        prompt->onOpenChanged([this](bool open) { opened.push_back(open); });
        prompt->onSessionEnded([this] { ++sessionEnds; });
        // The starting report is connected and not heating, so the first heating report is a
        // change.
        prompt->observeRig(true, false);
    }
    // A second of heating, a second after the last change.
    void session() {
        clock.advance(1000);
        prompt->observeRig(true, true);
        clock.advance(1000);
        prompt->observeRig(true, false);
    }
};

TEST(SupportPromptStore, UnreadableCountsAndAnswersCountAsNone) {
    const struct {
        std::optional<QString> count;
        int read;
    } counts[] = {{std::nullopt, 0}, {"4", 4}, {"", 0}, {"x3", 0}, {"-2", 0}, {" 7 ", 7}, {"99999999999", 0}};
    for (const auto& c : counts) {
        KeyValueStore store;
        if (c.count)
            store.set(SESSIONS_DONE_KEY, *c.count);
        EXPECT_EQ(readSessionsDone(store), c.read) << c.count.value_or("(none)").toStdString();
    }
    const struct {
        QString stored;
        std::optional<QString> read;
    } answers[] = {{"yes", "yes"}, {"no", "no"}, {"YES", std::nullopt}, {"1", std::nullopt}, {"", std::nullopt}};
    for (const auto& a : answers) {
        KeyValueStore store;
        store.set(SUPPORT_ANSWER_KEY, a.stored);
        EXPECT_EQ(readSupportAnswer(store), a.read) << a.stored.toStdString();
    }
}

TEST_F(PromptFixture, OnlyHeatingThatStopsWhileConnectedCountsAsASession) {
    start();
    session();
    EXPECT_EQ(store.value(SESSIONS_DONE_KEY), "1");
    // Heating that ends with the link (the same update) is not a completed session.
    prompt->observeRig(true, true);
    // Losing the link in the same update that stops the heating does not count.
    prompt->observeRig(false, false);
    // Repeated reports of the same state count nothing.
    prompt->observeRig(true, false);
    prompt->observeRig(true, false);
    EXPECT_EQ(prompt->sessionsDone(), 1);
    EXPECT_EQ(sessionEnds, 1);
    // A late report of heating just after the stop belongs to the session that ended.
    session();
    // A short heat just inside SAME_SESSION_MS of the last stop merges into that session. Its stop
    // neither raises the count past 2 nor fires a second session end.
    clock.advance(SAME_SESSION_MS - 200);
    prompt->observeRig(true, true);
    clock.advance(30);
    prompt->observeRig(true, false);
    EXPECT_EQ(prompt->sessionsDone(), 2);
    EXPECT_EQ(sessionEnds, 2);
    // Heating again later is a new session.
    clock.advance(SAME_SESSION_MS + 1);
    session();
    EXPECT_EQ(prompt->sessionsDone(), 3);
    // An unreadable count counts as zero, so the next completed session writes "1".
    store.set(SESSIONS_DONE_KEY, "garbage");
    session();
    EXPECT_EQ(store.value(SESSIONS_DONE_KEY), "1");
}

// Sessions a second apart, as a person runs them.
TEST_F(PromptFixture, SessionsApartEachCount) {
    start();
    // A second of idle between sessions is enough to keep them separate.
    for (int i = 1; i <= 4; ++i) {
        clock.advance(1000);
        prompt->observeRig(true, true);
        clock.advance(1000);
        prompt->observeRig(true, false);
        EXPECT_EQ(prompt->sessionsDone(), i);
    }
}

TEST_F(PromptFixture, TheThirdSessionOpensThePromptAfterTheWait) {
    start();
    session();
    session();
    // After two sessions, even a long wait keeps the prompt closed.
    clock.advance(10'000);
    EXPECT_FALSE(prompt->isOpen());
    session();
    // The wait is counted from the third session's stop, and the prompt opens exactly when
    // PROMPT_DELAY_MS has passed.
    clock.advance(PROMPT_DELAY_MS - 1);
    EXPECT_FALSE(prompt->isOpen());
    clock.advance(1);
    EXPECT_TRUE(prompt->isOpen());
    EXPECT_EQ(opened, std::vector<bool>{true});
    // Heating again does not take the open prompt away; only an answer does.
    prompt->observeRig(true, true);
    EXPECT_TRUE(prompt->isOpen());
    EXPECT_TRUE(prompt->answer("no"));
    EXPECT_FALSE(prompt->isOpen());
    EXPECT_EQ(store.value(SUPPORT_ANSWER_KEY), "no");
    EXPECT_EQ(opened, (std::vector<bool>{true, false}));
}

TEST_F(PromptFixture, AnyChangeOfTheConditionsRestartsTheWait) {
    // A count of 3 from the store starts the wait at start(). An update offer blocks it, clearing
    // the offer restarts it, and heating blocks it again. The heating's stop is the fourth
    // session, after which it opens 1500 ms later.
    store.set(SESSIONS_DONE_KEY, "3");
    start();
    clock.advance(1000);
    prompt->setUpdateOfferShown(true);
    clock.advance(5000);
    EXPECT_FALSE(prompt->isOpen()) << "an update offer is showing";
    prompt->setUpdateOfferShown(false);
    clock.advance(1000);
    prompt->observeRig(true, true); // heating again: no prompt while heating
    clock.advance(5000);
    EXPECT_FALSE(prompt->isOpen());
    prompt->observeRig(true, false); // fourth session: the wait starts over from here
    clock.advance(1499);
    EXPECT_FALSE(prompt->isOpen());
    clock.advance(1);
    EXPECT_TRUE(prompt->isOpen());
    EXPECT_EQ(prompt->sessionsDone(), 4);
}

TEST_F(PromptFixture, AnAnsweredPromptNeverOpensAgain) {
    for (const char* answer : {"yes", "no"}) {
        // Either stored answer stops the prompt for good, even as sessions keep coming.
        store.set(SESSIONS_DONE_KEY, "2");
        store.set(SUPPORT_ANSWER_KEY, answer);
        start();
        session();
        session();
        clock.advance(60'000);
        EXPECT_FALSE(prompt->isOpen()) << answer;
        EXPECT_TRUE(opened.empty()) << answer;
    }
}

TEST_F(PromptFixture, AnAnswerThatArrivesDuringTheWaitKeepsThePromptClosed) {
    store.set(SESSIONS_DONE_KEY, "5");
    start();
    clock.advance(1000);
    // The answer is set directly, with no answerChanged call. By 2000 ms the prompt is still
    // closed and no timer is left.
    store.set(SUPPORT_ANSWER_KEY, "yes"); // synchronised from the account, unannounced
    clock.advance(1000);
    EXPECT_FALSE(prompt->isOpen());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(PromptFixture, ACountFromAnEarlierRunOpensThePromptAfterStart) {
    // A count carried over from an earlier run starts the wait as soon as the prompt is built.
    store.set(SESSIONS_DONE_KEY, "3");
    start();
    clock.advance(PROMPT_DELAY_MS - 1);
    EXPECT_FALSE(prompt->isOpen());
    clock.advance(1);
    EXPECT_TRUE(prompt->isOpen());
}

TEST_F(PromptFixture, OnlyYesOrNoIsAnAnswer) {
    store.set(SESSIONS_DONE_KEY, "3");
    start();
    clock.advance(PROMPT_DELAY_MS);
    ASSERT_TRUE(prompt->isOpen());
    // An empty text, an unknown word or the wrong case is refused. The prompt stays open and
    // nothing reaches the store.
    for (const char* wrong : {"", "maybe", "Yes"})
        EXPECT_FALSE(prompt->answer(wrong)) << wrong;
    EXPECT_TRUE(prompt->isOpen());
    EXPECT_FALSE(store.get(SUPPORT_ANSWER_KEY));
    EXPECT_TRUE(prompt->answer("yes"));
    EXPECT_FALSE(prompt->isOpen());
    EXPECT_EQ(written, QStringList{QStringLiteral("yes")}) << "through the settings store, not around it";
}

TEST_F(PromptFixture, AnAnswerFromElsewhereClosesTheOpenPrompt) {
    store.set(SESSIONS_DONE_KEY, "3");
    start();
    clock.advance(PROMPT_DELAY_MS);
    ASSERT_TRUE(prompt->isOpen());
    store.set(SUPPORT_ANSWER_KEY, QStringLiteral("no")); // synchronised from another device
    // answerChanged closes the prompt without calling the writer, so an answer that came from
    // elsewhere is not written back.
    prompt->answerChanged();
    EXPECT_FALSE(prompt->isOpen());
    EXPECT_EQ(opened, (std::vector<bool>{true, false}));
    EXPECT_TRUE(written.isEmpty());
}

} // namespace
