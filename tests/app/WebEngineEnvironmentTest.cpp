/*
 * Tests how the QtWebEngine environment is prepared before start.
 * chromiumFlagsWithoutRemoteDebugging drops every remote-debugging switch from a flags string.
 * prepareWebEngineEnvironment applies that to QTWEBENGINE_CHROMIUM_FLAGS. For a published build it
 * removes QTWEBENGINE_REMOTE_DEBUGGING, and for a test build it moves that address to loopback.
 */
#include "app/WebEngineEnvironment.h"

#include <gtest/gtest.h>

using namespace vorpin;

namespace {

// Restores one environment variable after a test changes it.
class SavedVariable {
public:
    // Records both whether the variable was set and its value, since an unset variable and an
    // empty one differ.
    explicit SavedVariable(const char* name)
        : name_(name), set_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    // Puts back the value, or unsets a variable that was not set before.
    ~SavedVariable() {
        if (set_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool set_;
    QByteArray value_;
};

} // namespace

TEST(WebEngineEnvironment, ChromiumFlagsLoseEveryRemoteDebuggingSwitch) {
    struct Case {
        const char* flags;
        const char* kept;
    };
    // Tabs and runs of spaces separate switches, and the kept ones come back joined by single
    // spaces with no blanks at either end. --remote-allow-origins goes along with the
    // --remote-debugging-* switches.
    const Case cases[] = {
        {"--remote-debugging-port=9222", ""},
        {"--disable-gpu --remote-debugging-port=9222 --no-sandbox", "--disable-gpu --no-sandbox"},
        {"  --remote-debugging-pipe\t--remote-allow-origins=*  --enable-logging ", "--enable-logging"},
        {"--remote-debugging-address=0.0.0.0 --remote-debugging-port=1", ""},
        {"--disable-gpu", "--disable-gpu"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chromiumFlagsWithoutRemoteDebugging(c.flags), QByteArray(c.kept)) << c.flags;
}

TEST(WebEngineEnvironment, PublishedBuildRemovesTheDebuggerWhileTestBuildsPinItToLoopback) {
    const SavedVariable debugging("QTWEBENGINE_REMOTE_DEBUGGING");
    const SavedVariable flags("QTWEBENGINE_CHROMIUM_FLAGS");

    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "0.0.0.0:9222");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9333 --disable-gpu");
    prepareWebEngineEnvironment(false);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu"));

    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "0.0.0.0:9222");
    prepareWebEngineEnvironment(true);
    EXPECT_EQ(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"), QByteArray("127.0.0.1:9222"));
}
