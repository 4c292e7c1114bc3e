#include "app/DataPaths.h"
#include "runtime/KeyValueStore.h"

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

TEST(DataPaths, TheDataFolderIsTheUsersAloneAndWiderOnesAreNarrowed) {
    QTemporaryDir parent;
    const struct {
        const char* what;
        std::optional<mode_t> existing;
    } cases[] = {{"created", std::nullopt}, {"was 0755", 0755}, {"was 0777", 0777}, {"was 0700", 0700}};
    for (const auto& c : cases) {
        const QString dir = parent.filePath(QString::fromLatin1(c.what));
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(dir));
            ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), *c.existing), 0);
        }
        QString error;
        const auto paths = DataPaths::prepare(dir, error);
        ASSERT_TRUE(paths) << c.what << ": " << error.toStdString();
        EXPECT_EQ(paths->dataDir, dir);
        EXPECT_EQ(modeOf(dir), 0700u) << c.what;
    }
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
