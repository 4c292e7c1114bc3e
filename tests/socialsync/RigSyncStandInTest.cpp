// Claimed rigs against the real backend stand-in, over the shared client: claiming uploads the
// rig's statistics and share code, which read back through the backend; neither the serial nor
// the rig's name is anywhere in the database; another device of the account finds the rig; a
// refused upload, repairing, renaming and removing. One test: the stand-in's database is shared by its steps.
#include "SyncFixture.h"
#include "social/StandInProcess.h"
#include "social/SupabaseDeviceBackend.h"

#include <QFile>
#include <QProcess>

using namespace vorpin;
using namespace vorpin::social;
using namespace vorpin::test;

namespace {

struct Device : StandInDevice {
    using StandInDevice::StandInDevice;
    SupabaseDeviceBackend backend{provider};
    SocialDevices devices{backend, store};
    socialsync::SocialSync sync{devices, backend, store, scheduler};
};

// Everything the database holds, as text (the stand-in's cluster, through its private socket).
QString databaseDump(const QString& dataDir) {
    return standInDatabase(dataDir, QStringLiteral("pg_dump"), {QStringLiteral("--data-only")});
}

} // namespace

TEST(RigSyncStandIn, ClaimUploadReadBackRepairAndRemove) {
    StandInProcess standIn(QStringLiteral("cpp-rig-sync"));
    ASSERT_TRUE(standIn.running()) << standIn.error().toStdString();
    Device me(standIn.settings());
    ASSERT_TRUE(me.run(me.account.createAccount()).isOk());

    rig::RigState rig = SyncFixture::linkedRig();
    rig.linkSerial = QStringLiteral("VZSERIAL-4417");
    rig.linkName = QStringLiteral("Porch Dabber Quokka");
    const RigIdentity identity = *socialsync::linkIdentity(rig);
    EXPECT_FALSE(me.run(me.devices.ownedDevice(identity)).value()) << "unclaimed";

    const auto claimed = me.run(me.devices.claimRig(identity));
    ASSERT_TRUE(claimed.isOk()) << claimed.error().toStdString();
    const auto synced = me.run(me.sync.syncDevice(rig, {true, {}}));
    ASSERT_TRUE(synced.isOk()) << synced.error().toStdString();
    EXPECT_TRUE(synced.value().synced);
    EXPECT_EQ(synced.value().deviceId, claimed.value());

    auto rigs = me.run(me.devices.listDevices()).value();
    ASSERT_EQ(rigs.size(), 1);
    EXPECT_EQ(rigs[0].id, claimed.value());
    EXPECT_EQ(rigs[0].totalCycles, 120);
    EXPECT_EQ(rigs[0].totalSeconds, 7200);
    EXPECT_EQ(rigs[0].shareCode, socialsync::buildShareCode(rig));
    EXPECT_FALSE(rigs[0].profilesUpdatedAt.isEmpty());

    const QString dump = databaseDump(standIn.dataDir());
    ASSERT_TRUE(dump.contains(claimed.value())) << "the dump holds the data";
    for (const QString& secret : {QStringLiteral("VZSERIAL-4417"), QStringLiteral("vzserial-4417"),
                                  QStringLiteral("Porch Dabber Quokka"), QStringLiteral("porch dabber quokka")})
        EXPECT_FALSE(dump.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();

    // A second device of the same account finds the rig by its keys alone.
    Device other(standIn.settings());
    const auto code = me.run(me.account.readRecoveryCode());
    ASSERT_TRUE(other.run(other.account.signInWithRecoveryCode(*code)).isOk());
    EXPECT_EQ(other.run(other.devices.ownedDevice(identity)).value(), claimed.value());

    // The rig was reset: the backend refuses totals that go down; the last upload stays.
    rig::RigState reset = rig;
    reset.stats->totalHeatingCycles = 2;
    reset.stats->totalTimeSeconds = 60;
    const QString before = me.store.value(socialsync::syncKey(socialsync::LAST_PAYLOAD_KEY, QStringLiteral("switch2")));
    const auto refused = me.run(me.sync.syncDevice(reset, {true, {}}));
    ASSERT_FALSE(refused.isOk());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("Fix stats"))) << refused.error().toStdString();
    EXPECT_EQ(me.store.value(socialsync::syncKey(socialsync::LAST_PAYLOAD_KEY, QStringLiteral("switch2"))), before);

    // Fix stats takes the rig's own numbers; the next upload then goes through.
    ASSERT_TRUE(me.run(me.sync.repairStats(reset, claimed.value(), [] { return true; })).isOk());
    me.sync.clearSyncState();
    EXPECT_EQ(me.run(me.devices.listDevices()).value().at(0).totalCycles, 2);
    ASSERT_TRUE(me.run(me.sync.syncDevice(reset, {false, {}})).isOk());

    ASSERT_TRUE(me.run(me.devices.renameSlot(claimed.value(), QStringLiteral("  Porch  "))).isOk());
    EXPECT_EQ(me.run(me.devices.listDevices()).value().at(0).nickname, QStringLiteral("Porch"));

    ASSERT_TRUE(me.run(me.devices.removeSlot(claimed.value())).isOk());
    EXPECT_TRUE(me.run(me.devices.listDevices()).value().isEmpty());
    EXPECT_FALSE(me.run(me.devices.ownedDevice(identity)).value()) << "asked about again";
}
