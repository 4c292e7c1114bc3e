/*
 * Checks a file-backed KeyValueStore. Values set and removed through one instance must be what a
 * fresh instance on the same path reads. A damaged file is renamed aside with a corrupt suffix
 * while the store starts empty. A failed save still keeps the value in memory, and the change
 * observer fires only when a key's value really changes. Each case works in a QTemporaryDir, so
 * its files go away with the test.
 */
#include "runtime/KeyValueStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorpin;

TEST(KeyValueStore, PersistsAcrossInstances) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    {
        KeyValueStore store(path);
        store.set(QStringLiteral("switch2_autoconnect"), QStringLiteral("1"));
        store.set(QStringLiteral("switch2_device_id"), QStringLiteral("AA:BB"));
        // Removing a key that was set earlier in the same session must also reach the file, so the
        // reopened store sees that key as absent.
        store.remove(QStringLiteral("switch2_device_id"));
    }
    KeyValueStore reopened(path);
    EXPECT_EQ(reopened.get(QStringLiteral("switch2_autoconnect")), QStringLiteral("1"));
    EXPECT_EQ(reopened.get(QStringLiteral("switch2_device_id")), std::nullopt);
    EXPECT_EQ(reopened.value(QStringLiteral("missing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST(KeyValueStore, CorruptFileIsMovedAsideAndDefaultsApply) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    // Three kinds of damage: an object cut off mid-value, valid JSON whose top level is an array
    // rather than an object, and raw bytes. Each pass rewrites the same path, so each damaged file
    // needs an aside name of its own.
    for (const QByteArray& content :
         {QByteArray("{\"switch2_autoconnect\":"), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        KeyValueStore store(path);
        EXPECT_EQ(store.get(QStringLiteral("switch2_autoconnect")), std::nullopt);
        EXPECT_FALSE(QFile::exists(path)) << "the bad file is moved, not left in place";
        store.set(QStringLiteral("k"), QStringLiteral("v"));
        // A second instance reading "v" proves the store wrote good data back to the path after
        // moving the bad file away.
        EXPECT_EQ(KeyValueStore(path).get(QStringLiteral("k")), QStringLiteral("v"));
        QFile::remove(path);
    }
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("store.json.corrupt-*")});
    EXPECT_EQ(aside.size(), 3) << "every damaged file is kept for inspection, even two within a millisecond";
}

TEST(KeyValueStore, FailedWriteKeepsTheValueForThisRun) {
    // Nothing can be created under this /proc path, so the save fails, yet get still answers from
    // memory.
    KeyValueStore store(QStringLiteral("/proc/definitely/not/writable/store.json"));
    store.set(QStringLiteral("switch2_nav_hidden"), QStringLiteral("1"));
    EXPECT_EQ(store.get(QStringLiteral("switch2_nav_hidden")), QStringLiteral("1"));
}

TEST(KeyValueStore, TellsItsObserverOfEachChange) {
    KeyValueStore store;
    QStringList changed;
    store.setChangeObserver([&changed](const QString& key) { changed << key; });
    store.set(QStringLiteral("switch2_nav_hidden"), QStringLiteral("1"));
    // Only the first set and the real removal change anything, so the observer hears the key
    // twice.
    store.set(QStringLiteral("switch2_nav_hidden"), QStringLiteral("1")); // unchanged
    store.remove(QStringLiteral("switch2_missing"));                      // nothing to remove
    store.remove(QStringLiteral("switch2_nav_hidden"));
    EXPECT_EQ(changed, (QStringList{QStringLiteral("switch2_nav_hidden"), QStringLiteral("switch2_nav_hidden")}));
}
