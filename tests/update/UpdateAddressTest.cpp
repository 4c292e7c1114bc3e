#include "update/UpdateAddress.h"

#include <gtest/gtest.h>

namespace vorpin::update {
namespace {

TEST(UpdateAddress, OnlyHttpsAndInTestBuildsLoopbackHttp) {
    const struct {
        const char* url;
        bool published; // allowed in a published build
        bool test;      // allowed in a test build
    } cases[] = {
        {"https://updates.vorpin.example/desktop/latest.json", true, true},
        {"HTTPS://updates.vorpin.example/x", true, true},
        {"http://updates.vorpin.example/desktop/latest.json", false, false},
        {"http://127.0.0.1:8080/desktop/latest.json", false, true},
        {"http://127.8.9.10/x", false, true},
        {"http://[::1]:8080/x", false, true},
        {"http://localhost/x", false, true},
        {"http://127.0.0.1.example.com/x", false, false},
        {"http://10.0.0.1/x", false, false},
        {"https://user:secret@updates.vorpin.example/x", false, false},
        {"ftp://127.0.0.1/x", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"/desktop/latest.json", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.url), QUrl::StrictMode);
        EXPECT_EQ(isAllowedUpdateAddress(url, false), c.published) << c.url;
        EXPECT_EQ(isAllowedUpdateAddress(url, true), c.test) << c.url;
    }
}

} // namespace
} // namespace vorpin::update
