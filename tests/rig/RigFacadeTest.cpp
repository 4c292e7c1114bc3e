// The facade as the rig's one public face: each operation reaches the part that runs it.
#include "rig/RigFacade.h"
#include "RigFixture.h"
#include "support/TaskProbe.h"

#include <algorithm>

namespace vorpin::test {
namespace {

using RigFacadeTest = RigTest;

// Each facade call is checked against the state or part it reaches.
TEST_F(RigFacadeTest, ConnectSettingsSessionAndObserversAllGoThroughTheFacade) {
    std::vector<rig::RigStatePatch> seen;
    // The returned id is what removeStateObserver needs later.
    const auto id = facade.addStateObserver([&seen](const rig::RigStatePatch& patch) { seen.push_back(patch); });
    facade.setAutoConnectEnabled(true);
    EXPECT_TRUE(service->connection().isAutoConnectEnabled());
    transport.chooserPicks.append(BleDevice{QStringLiteral("rig-1"), QStringLiteral("My Rig")});
    transport.reachable.insert(QStringLiteral("rig-1"));
    // The queued pick and the reachable id let connect finish within the 1000 ms advance.
    TaskProbe<bool> connected(facade.connect(QStringLiteral("switch2")));
    clock.advance(1000);
    ASSERT_TRUE(connected.done() && connected.value());
    EXPECT_TRUE(facade.getState().connected);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const rig::RigStatePatch& p) { return p.connected == true; }));
    EXPECT_EQ(facade.getDeviceName(), QStringLiteral("My Rig"));

    service->handleNotificationData(StatusFrame{}.bytes()); // opens the settings gate
    // Both commands resolve true and their effects show up in getState.
    TaskProbe<bool> dimmed(facade.setBrightness(40));
    TaskProbe<bool> heat(facade.startHeat());
    clock.advance(1000);
    EXPECT_TRUE(dimmed.done() && dimmed.value());
    EXPECT_TRUE(heat.done() && heat.value());
    EXPECT_EQ(facade.getState().brightness, 40);
    EXPECT_TRUE(facade.getState().heating);

    // Removed before disconnect, so the disconnect's patches must not reach seen.
    facade.removeStateObserver(id);
    const std::size_t before = seen.size();
    TaskProbe<void> bye(facade.disconnect());
    clock.advance(1000);
    EXPECT_FALSE(facade.getState().connected);
    EXPECT_EQ(seen.size(), before) << "a removed observer hears nothing more";
}

} // namespace
} // namespace vorpin::test
