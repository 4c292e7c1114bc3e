#include "app/UiResources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vorpin;

namespace {

// A page folder "ui" with a few files, next to a file that must stay out of reach.
struct PageFolder {
    // Removed with everything in it when the fixture goes.
    QTemporaryDir dir;
    // Declared after dir so that dir exists before root is built from it.
    QString root = dir.filePath(QStringLiteral("ui"));

    PageFolder() {
        // Sits beside ui, one level above the root, as the target of the traversal cases.
        put(QStringLiteral("secret.txt"), "outside the page");
        // Each body is "bytes of " plus the file's name, so a test can tell exactly which file was
        // served.
        for (const char* name :
             {"index.html", "assets/app-1.js", "assets/app-1.css", "assets/inter.woff2", "assets/cat.svg",
              "assets/intro.mp4", "assets/NOTES.TXT", "assets/LICENSE", "assets/data.json", "assets/logo.PNG"})
            put(QStringLiteral("ui/") + QLatin1String(name), QByteArray("bytes of ") + name);
    }
    // ASSERT_TRUE in a void helper returns only from this helper on failure, not from the test.
    void put(const QString& relative, const QByteArray& bytes) const {
        const QString path = dir.filePath(relative);
        // Creates the parent folders first, since QFile does not make them.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST(UiResources, ServesPageFilesWithTheirContentType) {
    const PageFolder page;
    // Host matching ignores case, the query and fragment are dropped, and an empty path or a bare
    // host serves index.html. A percent-escape like %61 is decoded once. .PNG is recognised, while
    // .TXT and a missing extension fall back to application/octet-stream.
    const struct {
        const char* url;
        const char* file;
        const char* mime;
    } cases[] = {
        {"app://ui/index.html", "index.html", "text/html"},
        {"app://ui/", "index.html", "text/html"},
        {"app://ui", "index.html", "text/html"},
        {"app://UI/index.html?halloween#top", "index.html", "text/html"},
        {"app://ui/assets/app-1.js", "assets/app-1.js", "text/javascript"},
        {"app://ui/assets/app-1.css", "assets/app-1.css", "text/css"},
        {"app://ui/assets/inter.woff2", "assets/inter.woff2", "font/woff2"},
        {"app://ui/assets/cat.svg", "assets/cat.svg", "image/svg+xml"},
        {"app://ui/assets/logo.PNG", "assets/logo.PNG", "image/png"},
        {"app://ui/assets/intro.mp4", "assets/intro.mp4", "video/mp4"},
        {"app://ui/assets/data.json", "assets/data.json", "application/json"},
        {"app://ui/assets/NOTES.TXT", "assets/NOTES.TXT", "application/octet-stream"},
        {"app://ui/assets/LICENSE", "assets/LICENSE", "application/octet-stream"},
        {"app://ui/assets/%61pp-1.js", "assets/app-1.js", "text/javascript"},
    };
    for (const auto& c : cases) {
        // An empty result means refused; a reply carries mimeType and body.
        const auto reply = uiReply(QUrl(QString::fromLatin1(c.url)), page.root);
        ASSERT_TRUE(reply) << c.url;
        EXPECT_EQ(reply->mimeType, c.mime) << c.url;
        EXPECT_EQ(reply->body, QByteArray("bytes of ") + c.file) << c.url;
    }
}

TEST(UiResources, RefusesEverythingOutsideThePage) {
    const PageFolder page;
    // Refused: dot segments in plain, encoded or mixed form, even "." that would stay inside;
    // encoded slashes and backslashes; NUL and newline bytes; any host but exactly ui, user info
    // or a port; schemes other than app; missing files and folders; and %252e, which one decoding
    // turns only into %2e.
    const char* refused[] = {
        "app://ui/../secret.txt",
        "app://ui/%2e%2e/secret.txt",
        "app://ui/%2E%2E/secret.txt",
        "app://ui/.%2e/secret.txt",
        "app://ui/assets/..%2f..%2fsecret.txt",
        "app://ui/assets/%2e%2e/%2e%2e/secret.txt",
        "app://ui/assets/..%5c..%5csecret.txt",
        "app://ui/./index.html",
        "app://ui/%2e/index.html",
        "app://ui/index.html%00.js",
        "app://ui/index.html%0a",
        "app://evil/index.html",
        "app://ui.evil/index.html",
        "app://user@ui/index.html",
        "app://ui:8080/index.html",
        "qrc://ui/index.html",
        "file:///etc/hostname",
        "http://ui/index.html",
        "app://ui/missing.js",
        "app://ui/assets",
        "app://ui/assets/",
        "app://ui/%252e%252e/secret.txt",
    };
    for (const char* url : refused)
        EXPECT_FALSE(uiReply(QUrl(QString::fromLatin1(url)), page.root)) << url;
}

TEST(UiResources, MapsAddressesIntoTheCompiledInResources) {
    // uiResourcePath only maps and looks up no file: the root becomes index.html, %20 becomes a
    // space, and dot segments give no path.
    EXPECT_EQ(uiResourcePath(QUrl(QStringLiteral("app://ui/"))), QStringLiteral(":/ui/index.html"));
    EXPECT_EQ(uiResourcePath(QUrl(QStringLiteral("app://ui/assets/a%20b.js"))), QStringLiteral(":/ui/assets/a b.js"));
    EXPECT_EQ(uiResourcePath(QUrl(QStringLiteral("app://ui/%2e%2e/x"))), std::nullopt);
}
