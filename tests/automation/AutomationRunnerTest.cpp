// The runner on the virtual clock: when the local side runs, what it publishes, how forwarded
// commands are answered, and the notice.
#include "automation/AutomationRunner.h"
#include "AutomationFixture.h"
#include "FakeLocalHost.h"
#include "automation/AutomationSwitches.h"
#include "automation/LocalToken.h"
#include "runtime/CredentialStore.h"
#include "social/SocialStorage.h"

#include <QRegularExpression>

#include <stdexcept>

namespace vorpin::test {
namespace {

// Fixture with a runner over a fake local host, in-memory credentials and switches kept in the
// fixture's store. Members are built in declaration order, so the runner comes after everything it
// takes.
class Runner : public AutomationTest {
protected:
    FakeLocalHost host;
    MemoryCredentialStore credentials;
    automation::AutomationSwitches switches{store};
    std::vector<std::optional<QString>> notices; // outlives the runner, which clears its notice last
    // Declared last, so it is built after its arguments and destroyed before them.
    automation::AutomationRunner runner{context, switches, host, store, credentials, clock};

    Runner() {
        // Records every notice change, including the empty value when a notice clears.
        runner.setNoticeSink([this](const std::optional<QString>& text) { notices.push_back(text); });
    }

    // Social needs both the stored flag and a reevaluateSocial call, and the probe must finish
    // without any virtual time passing.
    void socialOn() {
        store.set(social::SOCIAL_ENABLED_KEY, QStringLiteral("1"));
        TaskProbe<void> probe(runner.reevaluateSocial());
        EXPECT_TRUE(probe.done());
    }

    // A command as the server forwards it, answered once virtual time has run.
    QJsonObject forward(const QString& id, const QString& action, const QJsonValue& args) {
        // The host keeps a handler only while the local side is active, as the stop case shows.
        EXPECT_TRUE(host.handler) << "the local side listens";
        const auto before = host.results.size();
        host.handler(id, action, args);
        // 100 ms of virtual time lets the command finish and its answer reach host.results.
        clock.advance(100);
        // Exactly one answer per forwarded command, tagged with that command's id.
        EXPECT_EQ(host.results.size(), before + 1);
        EXPECT_EQ(host.results.back().first, id);
        return host.results.back().second;
    }
};

TEST_F(Runner, LocalSideRunsWhileItsSwitchAndSocialAreOn) {
    switches.writeLocalEnabled(true);
    // The local switch alone is not enough; Social must be on too.
    EXPECT_FALSE(runner.localActive()) << "Social is off";
    EXPECT_TRUE(host.publishes.empty());

    socialOn();
    ASSERT_TRUE(runner.localActive());
    // The host gets the token kept in the store under LOCAL_TOKEN_KEY.
    EXPECT_EQ(host.token, store.value(automation::LOCAL_TOKEN_KEY)) << "the stored token is configured";
    ASSERT_EQ(host.publishes.size(), 1u) << "published at once";
    EXPECT_TRUE(host.publishes[0].enabled);
    EXPECT_EQ(host.publishes[0].state.toObject().value("connected"), false);

    clock.advance(1000);
    // One publish at start plus four in 1000 ms makes 5, for a 250 ms period.
    EXPECT_EQ(host.publishes.size(), 5u) << "and every 250 ms";

    switches.writeLocalEnabled(false);
    EXPECT_FALSE(runner.localActive());
    EXPECT_FALSE(host.handler);
    // Stopping adds one final publish, disabled and with an empty state.
    ASSERT_EQ(host.publishes.size(), 6u);
    EXPECT_FALSE(host.publishes.back().enabled);
    EXPECT_EQ(host.publishes.back().state, QJsonObject{});
    clock.advance(1000);
    EXPECT_EQ(host.publishes.size(), 6u) << "nothing more once stopped";

    switches.writeLocalEnabled(true);
    EXPECT_TRUE(runner.localActive());
    // setSocialOn(false) stops it directly, with no reevaluateSocial call.
    runner.setSocialOn(false);
    EXPECT_FALSE(runner.localActive()) << "Social going off stops it too";
}

TEST_F(Runner, PublishTimesAreUtcWithMilliseconds) {
    switches.writeLocalEnabled(true);
    socialOn();
    // ISO 8601 in UTC with exactly three fraction digits and a Z suffix.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(host.publishes.back().updatedAt)
                    .hasMatch())
        << host.publishes.back().updatedAt.toStdString();
}

TEST_F(Runner, ForwardedCommandsAreAnsweredAndShownAsANotice) {
    linkAndReport();
    switches.writeLocalEnabled(true);
    socialOn();
    const auto publishesBefore = host.publishes.size();

    // The answer is ok with the snapshot as result, and the notice names the source Local and
    // tells the action in words.
    const QJsonObject ok = forward(QStringLiteral("c1"), QStringLiteral("set_brightness"), json(R"({"value":40})"));
    EXPECT_EQ(ok.value("ok"), true);
    EXPECT_EQ(ok.value("result").toObject().value("brightness"), 40);
    EXPECT_EQ(runner.notice(), QStringLiteral("Local set brightness to 40%"));
    EXPECT_GT(host.publishes.size(), publishesBefore) << "published right after the command";
    EXPECT_EQ(host.publishes.back().state.toObject().value("brightness"), 40);

    const QJsonObject refused =
        forward(QStringLiteral("c2"), QStringLiteral("set_brightness"), json(R"({"value":"x"})"));
    // A refusal's text is passed through as error, with ok false.
    EXPECT_EQ(refused, json(R"({"ok":false,"error":"value must be a whole number from 0 to 100"})").toObject());

    const QJsonObject noArgs = forward(QStringLiteral("c3"), QStringLiteral("add_time"), QJsonValue::Null);
    // With null args, add_time gets past its argument checks and fails on the heating state
    // instead.
    EXPECT_EQ(noArgs.value("error"), QStringLiteral("Not heating.")) << "null args read as an empty object";
}

TEST_F(Runner, ANewNoticeReplacesTheOldAndRestartsItsTime) {
    linkAndReport();
    // runCommand takes the action, the args and a source name, which is left empty here.
    TaskProbe<QJsonObject> first(runner.runCommand(QStringLiteral("set_haptic"), json(R"({"enabled":false})"), {}));
    clock.advance(3000);
    ASSERT_TRUE(first.done());
    EXPECT_EQ(runner.notice(), QStringLiteral("Remote turned haptics off")) << "no source name reads Remote";

    TaskProbe<QJsonObject> second(
        runner.runCommand(QStringLiteral("set_auto_off"), json(R"({"minutes":5})"), QStringLiteral("Stream deck")));
    clock.advance(3000);
    EXPECT_EQ(runner.notice(), QStringLiteral("Stream deck set auto off to 5m"));
    // The second notice was still shown 3 s after it appeared and is gone 4.1 s after. A notice
    // therefore lasts between 3 and 4.1 s, counted from its latest command.
    clock.advance(1100);
    EXPECT_EQ(runner.notice(), std::nullopt);
    EXPECT_EQ(notices.back(), std::nullopt) << "the page hears that it is gone";
}

TEST_F(Runner, UnexpectedFailuresAreHiddenBehindOneText) {
    linkAndReport();
    // The throwing setter is installed before this second runner is built, and only that runner is
    // used.
    context.setStealth = [](bool) { throw std::runtime_error("settings store exploded"); };
    automation::AutomationRunner failing{context, switches, host, store, credentials, clock};
    TaskProbe<QJsonObject> outcome(failing.runCommand(QStringLiteral("set_stealth"), json(R"({"enabled":true})"), {}));
    clock.advance(100);
    ASSERT_TRUE(outcome.done());
    // An exception that is not a refusal becomes one fixed error text, so its own message never
    // reaches the caller, and no notice is shown.
    EXPECT_EQ(outcome.value(), json(R"({"ok":false,"error":"The app hit an error running that."})").toObject());
    EXPECT_EQ(failing.notice(), std::nullopt);
}

TEST_F(Runner, SocialIsOnWithAStoredSessionToo) {
    switches.writeLocalEnabled(true);
    // A stored session counts as Social on, even without the enabled flag.
    credentials.entries.insert(social::SESSION_STORAGE_KEY, QStringLiteral("{\"access_token\":\"x\"}"));
    TaskProbe<void> probe(runner.reevaluateSocial());
    EXPECT_TRUE(runner.localActive());

    credentials.entries.clear();
    // failWith makes reads from the credential store fail.
    credentials.failWith = QStringLiteral("no secret service");
    TaskProbe<void> again(runner.reevaluateSocial());
    EXPECT_FALSE(runner.localActive()) << "an unreadable store counts as no session";
}

} // namespace
} // namespace vorpin::test
