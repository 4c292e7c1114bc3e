// Unpacking a downloaded bundle with the system's tar, without holding up the event loop.
#include "update/ArchiveUnpack.h"

#include "runtime/VirtualScheduler.h"
#include "support/EventLoop.h"
#include "support/TaskProbe.h"
#include "update/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorpin::update {
namespace {

class ArchiveUnpackTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& content, QFile::Permissions permissions = {}) {
        QFile file(dir.filePath(name));
        QDir().mkpath(QFileInfo(file).absolutePath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (permissions)
            file.setPermissions(permissions);
        return file.fileName();
    }

    QString bundleArchive() {
        write(QStringLiteral("src/Vorpin.app/Contents/Info.plist"), "<plist/>");
        QProcess tar;
        tar.start(QStringLiteral("tar"),
                  {QStringLiteral("-czf"), dir.filePath(QStringLiteral("update.tar.gz")), QStringLiteral("-C"),
                   dir.filePath(QStringLiteral("src")), QStringLiteral("Vorpin.app")});
        EXPECT_TRUE(tar.waitForFinished(20000) && tar.exitCode() == 0);
        return dir.filePath(QStringLiteral("update.tar.gz"));
    }

    QString target() {
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        return dir.filePath(QStringLiteral("out"));
    }
};

TEST_F(ArchiveUnpackTest, UnpacksWhileTheEventLoopRuns) {
    TaskProbe<Status> probe(unpackArchive(scheduler, bundleArchive(), target()));
    EXPECT_FALSE(probe.done()) << "the call returned only after tar had finished";
    processUntil([&] { return probe.done(); });
    EXPECT_TRUE(probe.value());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/Vorpin.app/Contents/Info.plist"))));
}

TEST_F(ArchiveUnpackTest, FailuresAreReported) {
    const QString unpackFailed = QStringLiteral("The update could not be unpacked");
    const QString notAnArchive = write(QStringLiteral("bad.tar.gz"), "not gzip at all");
    TaskProbe<Status> bad(unpackArchive(scheduler, notAnArchive, target()));
    processUntil([&] { return bad.done(); });
    EXPECT_EQ(bad.value().error(), unpackFailed);

    TaskProbe<Status> missingTool(
        unpackArchive(scheduler, bundleArchive(), target(), UNPACK_LIMIT_MS, dir.filePath(QStringLiteral("no-tar"))));
    processUntil([&] { return missingTool.done(); });
    EXPECT_EQ(missingTool.value().error(), unpackFailed);

    // A tar that never ends is stopped at the time limit.
    const QString stuck = write(QStringLiteral("stuck-tar"), "#!/bin/sh\nexec sleep 60\n",
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TaskProbe<Status> slow(unpackArchive(scheduler, bundleArchive(), target(), UNPACK_LIMIT_MS, stuck));
    QCoreApplication::processEvents();
    scheduler.advance(UNPACK_LIMIT_MS - 1);
    EXPECT_FALSE(slow.done());
    scheduler.advance(1);
    processUntil([&] { return slow.done(); });
    EXPECT_EQ(slow.value().error(), unpackFailed);
}

} // namespace
} // namespace vorpin::update
