#include "app/DataPaths.h"
#include "runtime/KeyValueStore.h"
#include "runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vorpin;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    return st.st_mode & 07777;
}

} // namespace

// A folder --data-dir creates is the user's alone; one that exists may be shared on purpose
// (a home folder, a synced folder) and keeps its permissions. The application's own folders
// (no --data-dir) are narrowed even when they exist.
TEST(DataPaths, OnlyFoldersItCreatesAreNarrowed) {
    QTemporaryDir parent;
    const struct {
        const char* what;
        std::optional<mode_t> existing;
        bool ownFolder;
        mode_t expected;
    } cases[] = {
        {"created", std::nullopt, false, 0700}, {"was 0755", 0755, false, 0755},
        {"was 0777", 0777, false, 0777},        {"was 0700", 0700, false, 0700},
        {"own, was 0755", 0755, true, 0700},    {"own, created", std::nullopt, true, 0700},
    };
    for (const auto& c : cases) {
        const QString dir = parent.filePath(QString::fromLatin1(c.what));
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(dir));
            ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), *c.existing), 0);
        }
        if (c.ownFolder) {
            ASSERT_TRUE(makePrivateFolder(dir, true)) << c.what;
        } else {
            QString error;
            const auto paths = DataPaths::prepare(dir, error);
            ASSERT_TRUE(paths) << c.what << ": " << error.toStdString();
            EXPECT_EQ(paths->dataDir, dir);
        }
        EXPECT_EQ(modeOf(dir), c.expected) << c.what;
    }
    // Parents it had to create are its own too.
    QString error;
    ASSERT_TRUE(DataPaths::prepare(parent.filePath(QStringLiteral("new/deeper/data")), error));
    EXPECT_EQ(modeOf(parent.filePath(QStringLiteral("new"))), 0700u);
    EXPECT_EQ(modeOf(parent.filePath(QStringLiteral("new/deeper"))), 0700u);
}

TEST(DataPaths, TheStoreFileIsTheUsersAlone) {
    QTemporaryDir parent;
    QString error;
    const auto paths = DataPaths::prepare(parent.filePath(QStringLiteral("data")), error);
    ASSERT_TRUE(paths);
    {
        KeyValueStore store(paths->storeFile());
        store.set(QStringLiteral("local_api_token"), QStringLiteral("token"));
    }
    EXPECT_EQ(modeOf(paths->storeFile()), 0600u) << "a new store";

    // A store left readable by others (an older version, a copy) is narrowed when it is opened
    // and stays narrow when it is written again.
    ASSERT_EQ(::chmod(QFile::encodeName(paths->storeFile()).constData(), 0644), 0);
    KeyValueStore reopened(paths->storeFile());
    EXPECT_EQ(reopened.get(QStringLiteral("local_api_token")), QStringLiteral("token"));
    EXPECT_EQ(modeOf(paths->storeFile()), 0600u) << "narrowed on opening";
    ASSERT_EQ(::chmod(QFile::encodeName(paths->storeFile()).constData(), 0664), 0);
    reopened.set(QStringLiteral("switch2_nav_hidden"), QStringLiteral("1"));
    EXPECT_EQ(modeOf(paths->storeFile()), 0600u) << "written narrow";
    EXPECT_EQ(KeyValueStore(paths->storeFile()).get(QStringLiteral("switch2_nav_hidden")), QStringLiteral("1"));
}

TEST(DataPaths, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir parent;
    const QString blocker = parent.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QString error;
    EXPECT_FALSE(DataPaths::prepare(blocker + QStringLiteral("/data"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot create or write the data folder"))) << error.toStdString();
}
