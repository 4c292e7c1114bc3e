/*
 * Checks writePrivateFile. Every write must leave the file with mode 0600, even when the file it
 * replaces had wider permissions, and a failed write must report a non-empty error text.
 */
#include "runtime/PrivateFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vorpin;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    // A failed stat returns 07777, which can never equal 0600, so a missing file fails the mode
    // check instead of passing it.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PrivateFiles, WritesReplaceTheFileAsTheUsersAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".window-state.json"));
    ASSERT_TRUE(writePrivateFile(path, "first"));
    EXPECT_EQ(modeOf(path), 0600u);
    // Widening the mode between the two writes shows that the second write sets 0600 itself
    // instead of keeping the replaced file's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(writePrivateFile(path, "second"));
    EXPECT_EQ(contentOf(path), "second");
    EXPECT_EQ(modeOf(path), 0600u) << "not the old file's mode";
}

TEST(PrivateFiles, AFailedWriteSaysWhy) {
    QString error;
    EXPECT_FALSE(writePrivateFile(QStringLiteral("/proc/definitely/not/writable/x.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}
