#pragma once

#include "FakeDeviceBackend.h"
#include "rig/FakeBleTransport.h"
#include "rig/RigController.h"
#include "rig/RigFacade.h"
#include "runtime/KeyValueStore.h"
#include "social/SocialDevices.h"
#include "socialsync/SocialSync.h"
#include "support/RigControllerAccess.h"
#include "support/TaskProbe.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorpin::test {

// The sync services over the in-memory backend, with a rig controller whose record the test
// sets directly, on virtual time.
class SyncFixture : public ::testing::Test {
public:
    template <class T> T finish(QCoro::Task<T> task) {
        TaskProbe<T> probe(std::move(task));
        for (int i = 0; i < 200 && !probe.done(); ++i)
            clock.advance(50);
        if (!probe.done())
            throw std::runtime_error("the task did not finish"); // fails the test
        return probe.value();
    }
    void finish(QCoro::Task<> task) {
        TaskProbe<void> probe(std::move(task));
        for (int i = 0; i < 200 && !probe.done(); ++i)
            clock.advance(50);
        EXPECT_TRUE(probe.done());
    }

    // A Switch 2 linked and done with its first reports: serial, name, five profiles, stats.
    static rig::RigState linkedRig(int connectionId = 1) {
        rig::RigState s;
        s.connected = true;
        s.deviceType = QStringLiteral("switch2");
        s.connectionId = connectionId;
        s.linkA3 = 5;
        s.linkSerial = QStringLiteral("SW2-000123");
        s.linkName = QStringLiteral("Kitchen Rig");
        for (int slot = 1; slot <= 5; ++slot) {
            s.profileTemps.insert(slot, 400 + 10 * slot);
            s.profileModes.insert(slot, 161);
            s.profileHoldTimes.insert(slot, 20 + slot);
        }
        s.stats = rig::RigStats{.favoriteTempF = 420,
                                .totalHeatingCycles = 120,
                                .mostCyclesInADay = 9,
                                .totalChargeCycles = 30,
                                .favoriteHeatingProfile = 161,
                                .favoriteHoldTime = 25,
                                .totalTimeSeconds = 7200};
        return s;
    }

    // The controller's record becomes `state` (every field published once).
    void setRig(const rig::RigState& state) { core().updateState(rig::fullPatch(state)); }
    // Some fields of the controller's record change.
    void patchRig(const std::function<void(rig::RigStatePatch&)>& change) {
        rig::RigStatePatch patch;
        change(patch);
        core().updateState(patch);
    }

    // The rig is already the account's.
    QString claim(const rig::RigState& state = linkedRig()) {
        return finish(devices.claimRig(*socialsync::linkIdentity(state))).value();
    }

    VirtualScheduler clock;
    KeyValueStore store;
    FakeDeviceBackend backend{clock};
    social::SocialDevices devices{backend, store};
    socialsync::SocialSync sync{devices, backend, store, clock};
    FakeBleTransport transport{clock};
    rig::RigController controller{clock, store, transport};
    rig::RigFacade facade{controller};

private:
    rig::RigControllerTestAccess::Core core() { return rig::RigControllerTestAccess::Core(controller); }
};

} // namespace vorpin::test
