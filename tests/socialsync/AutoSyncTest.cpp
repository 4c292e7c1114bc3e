/*
 * Tests the automatic upload trigger on the fixture's virtual clock by counting the fake backend's
 * calls by name, which shows when a run happens and how far it gets. Each test claims the rig,
 * links it with setRig or patchRig, advances the clock and then checks the findDevice,
 * updateDevice or upsertDeviceStats counts.
 */
#include "socialsync/AutoSync.h"
#include "SyncFixture.h"

namespace vorpin::test {
namespace {

class AutoSyncTest : public SyncFixture {
protected:
    // The trigger reads this through its lambda, so a test turns Social off or on just by
    // assigning it.
    bool socialOn = true;
    socialsync::AutoSync trigger{facade, sync, clock, [this] { return socialOn; }};
    int uploads() const { return backend.count("updateDevice"); }
};

TEST_F(AutoSyncTest, UploadsAtOnceThenEveryFiveMinutes) {
    claim();
    setRig(linkedRig());
    // One second is enough for a whole run, since each fake backend call takes 100 ms.
    clock.advance(1000);
    EXPECT_EQ(uploads(), 1);
    // A profile edit alone waits for the next run.
    rig::ProfileValues temps = controller.getState().profileTemps;
    temps[1] = 480;
    patchRig([&](rig::RigStatePatch& p) { p.profileTemps = temps; });
    // After the first second plus 290 s, 291 s have passed, which is short of the five-minute
    // mark.
    clock.advance(290000);
    EXPECT_EQ(uploads(), 1);
    // This crosses 300 s, so the timed run uploads the edited profile.
    clock.advance(10000);
    EXPECT_EQ(uploads(), 2);
    EXPECT_EQ(backend.count("findDevice"), 2) << "a run that finds nothing changed asks nothing";
    // Another five minutes with nothing changed brings no further upload.
    clock.advance(300000);
    EXPECT_EQ(uploads(), 2);
}

TEST_F(AutoSyncTest, WatchedChangesStartItAfresh) {
    claim();
    setRig(linkedRig());
    clock.advance(1000);
    // Temperature and battery aren't watched, so only the first run's findDevice is seen.
    patchRig([&](rig::RigStatePatch& p) {
        p.temperature = 450;
        p.battery = 50;
    });
    clock.advance(1000);
    EXPECT_EQ(backend.count("findDevice"), 1) << "other fields don't start a run";
    rig::RigStats grown = *linkedRig().stats;
    ++grown.totalHeatingCycles;
    patchRig([&](rig::RigStatePatch& p) { p.stats = grown; });
    clock.advance(1000);
    EXPECT_EQ(uploads(), 2);
    // Stats equal to the stored ones are not a change, so no run starts.
    patchRig([&](rig::RigStatePatch& p) { p.stats = grown; }); // the same values again
    clock.advance(1000);
    EXPECT_EQ(backend.count("findDevice"), 2);
}

TEST_F(AutoSyncTest, NothingWhileSocialIsOffOrNoRigIsConnected) {
    claim();
    socialOn = false;
    setRig(linkedRig());
    // Neither ten minutes with Social off, nor ten minutes disconnected, nor a restart() while
    // disconnected starts a run.
    clock.advance(600000);
    socialOn = true;
    patchRig([&](rig::RigStatePatch& p) { p.connected = false; });
    clock.advance(600000);
    trigger.restart();
    clock.advance(1000);
    EXPECT_EQ(backend.count("findDevice"), 0);
}

TEST_F(AutoSyncTest, AReplacedRunStopsBeforeItsNextWrite) {
    claim();
    setRig(linkedRig());
    clock.advance(50); // the first run is looking the rig up
    rig::RigStats grown = *linkedRig().stats;
    grown.totalTimeSeconds += 30;
    patchRig([&](rig::RigStatePatch& p) { p.stats = grown; });
    // The stats change replaces the first run mid-lookup. Only the fresh run writes, and it writes
    // 7200 + 30 = 7230 seconds.
    clock.advance(2000);
    EXPECT_EQ(backend.count("upsertDeviceStats"), 1) << "only the fresh run wrote";
    EXPECT_EQ(backend.stats.constBegin()->value("total_seconds").toInt(), 7230);
}

TEST_F(AutoSyncTest, RestartsAfterAClaim) {
    // Before the claim, runs upload nothing; restart() after the claim makes the trigger try
    // again.
    setRig(linkedRig());
    clock.advance(1000);
    EXPECT_EQ(uploads(), 0);
    claim();
    trigger.restart();
    clock.advance(1000);
    EXPECT_EQ(uploads(), 1);
}

} // namespace
} // namespace vorpin::test
