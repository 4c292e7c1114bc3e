// The Social view's page commands: arguments checked before anything runs, and the view
// published as "social:view" after each change.
#include "page/SocialCommands.h"
#include "bridge/CommandRegistry.h"
#include "social/SocialFixture.h"
#include "social/SocialViewModel.h"

#include <QJsonDocument>

using namespace vorpin;
using namespace vorpin::test;

namespace {

// Registers the Social commands with a publisher that keeps only "social:view" payloads, so
// published lists each view the page would receive.
class SocialCommandsTest : public SocialFixture {
protected:
    SocialCommandsTest() {
        page::registerSocialCommands(registry, view, [this](const QString& name, const QJsonValue& payload) {
            if (name == QLatin1String("social:view"))
                published << payload.toObject();
        });
    }
    // Parses the argument text and runs the command to completion through the fixture's finish().
    CommandResult invoke(const char* name, const char* args = "{}") {
        return finish(registry.invoke(QString::fromLatin1(name), QJsonDocument::fromJson(args).object()));
    }

    social::SocialAccount account{backend, store, credentials};
    // The view is set up as configured, with copying text always succeeding; the sync-state and
    // leaving callbacks are left empty.
    social::SocialViewModel view{account,
                                 store,
                                 clock,
                                 {.configured = [] { return true; },
                                  .copyText = [](const QString&) { return true; },
                                  .clearSyncState = {},
                                  .left = {}}};
    CommandRegistry registry;
    QList<QJsonObject> published;
};

} // namespace

// Each bad argument fails with the command's name and the argument in the message; since nothing
// is published and the backend is never called, the arguments are checked before any action runs.
TEST_F(SocialCommandsTest, BadArgumentsAreRefusedWithTheirName) {
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    };
    const Case cases[] = {
        {"social_select_tab", R"({"tab":"friends"})",
         "social_select_tab: argument \"tab\" must be \"board\" or \"profile\""},
        {"social_set_privacy", R"({"key":"display_name","value":true})",
         "social_set_privacy: argument \"key\" names no privacy choice"},
        {"social_profile_section", R"({"section":"danger"})",
         "social_profile_section: argument \"section\" names no section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = invoke(c.name, c.args);
        ASSERT_FALSE(result.isOk());
        EXPECT_EQ(result.error(), QString::fromLatin1(c.error));
    }
    // A known key with a non-boolean value is refused as well.
    EXPECT_FALSE(invoke("social_set_privacy", R"({"key":"showOnGlobal","value":"yes"})").isOk());
    // Restoring without any text is refused.
    EXPECT_FALSE(invoke("social_restore_input", R"({})").isOk());
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(backend.calls.isEmpty());
}

TEST_F(SocialCommandsTest, ActionsPublishTheView) {
    ASSERT_TRUE(invoke("social_open").isOk());
    // Opening finishes within a second of virtual time and shows the gate pane.
    clock.advance(1000);
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.last().value("pane"), "gate");
    ASSERT_TRUE(invoke("social_show_restore").isOk());
    EXPECT_EQ(published.last().value("pane"), "restore");
    // The typed restore text comes back upper-cased with a dash, and the same form is published in
    // the view.
    const CommandResult canonical = invoke("social_restore_input", R"({"text":"abcde fg"})");
    ASSERT_TRUE(canonical.isOk());
    EXPECT_EQ(canonical.value(), QJsonValue(QStringLiteral("ABCDE-FG")));
    EXPECT_EQ(published.last().value("restoreInput"), "ABCDE-FG");
    // The view asked for on request equals the last one published.
    EXPECT_EQ(invoke("social_view_state").value().toObject(), published.last());
}
