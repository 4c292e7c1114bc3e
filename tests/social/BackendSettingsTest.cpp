// The backend's build settings, the stand-in's override file, and which addresses may be used.
#include "social/BackendSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorpin::social {
namespace {

// Each field differs from every override used below, so a comparison with these values shows
// whether an override was taken.
const BackendSettings BUILT_IN{QStringLiteral("https://ref.supabase.example"), QStringLiteral("built.in.key"),
                               QStringLiteral("users.vorpin.example")};

// An empty path and a path with no file behind it both give the built-in settings unchanged; a
// complete file replaces all three fields at once.
TEST(BackendSettings, TheStandInsFileWinsWhileItExists) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    EXPECT_EQ(resolveBackendSettings(BUILT_IN, {}), BUILT_IN);
    EXPECT_EQ(resolveBackendSettings(BUILT_IN, path), BUILT_IN); // no file

    // Truncate makes each write replace the whole file, so a broken case never inherits the
    // previous valid text. An ASSERT inside the lambda returns from the lambda only, not from the
    // test.
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write(R"({"url":"http://127.0.0.1:54321","anon_key":"dev.key","login_email_domain":"dev.example"})");
    EXPECT_EQ(resolveBackendSettings(BUILT_IN, path),
              (BackendSettings{QStringLiteral("http://127.0.0.1:54321"), QStringLiteral("dev.key"),
                               QStringLiteral("dev.example")}));
    // A half-written or broken file changes nothing.
    write(R"({"url":"http://127.0.0.1:54321")");
    // A truncated JSON document is not merged field by field: the whole result falls back to the
    // built-in settings.
    EXPECT_EQ(resolveBackendSettings(BUILT_IN, path), BUILT_IN);
    // A parseable file with an empty anon_key and no domain is rejected as a whole too, rather
    // than mixed with built-in fields.
    write(R"({"url":"http://127.0.0.1:54321","anon_key":""})");
    EXPECT_EQ(resolveBackendSettings(BUILT_IN, path), BUILT_IN);
}

// Only the key is emptied while url and domain stay, so the false result comes from the key alone.
TEST(BackendSettings, ConfiguredMeansAnAnonymousKey) {
    EXPECT_TRUE(isSocialConfigured(BUILT_IN));
    EXPECT_FALSE(isSocialConfigured({BUILT_IN.url, {}, BUILT_IN.loginEmailDomain}));
}

// The base may end with a slash or not and the path starts with one; both cases give exactly one
// slash at the join.
TEST(BackendSettings, AddressesJoinWithOneSlash) {
    EXPECT_EQ(backendAddress({QStringLiteral("https://a.example/"), {}, {}}, QStringLiteral("/functions/v1/rig-api")),
              QStringLiteral("https://a.example/functions/v1/rig-api"));
    EXPECT_EQ(backendAddress({QStringLiteral("https://a.example"), {}, {}}, QStringLiteral("/rest/v1/t")),
              QStringLiteral("https://a.example/rest/v1/t"));
}

TEST(BackendSettings, PlainHttpOnlyTowardsThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://ref.supabase.co", true},
        {"https://ref.supabase.co/", true},
        {"http://127.0.0.1:54321", true},
        {"http://localhost:54321", true},
        {"http://[::1]:54321", true},
        {"http://ref.supabase.co", false},
        {"http://192.168.1.5:54321", false},
        {"ftp://ref.supabase.co", false},
        {"https://user:pw@ref.supabase.co", false},
        {"", false},
        {"not a url", false},
    };
    // The streamed url names the failing case in the test output.
    for (const auto& [url, safe] : cases)
        EXPECT_EQ(isSafeBackendUrl(QString::fromUtf8(url)), safe) << url;
}

} // namespace
} // namespace vorpin::social
