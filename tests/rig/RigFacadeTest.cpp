// The facade before and after the controller arrives.
#include "rig/RigFacade.h"
#include "RigFixture.h"
#include "support/TaskProbe.h"

#include <algorithm>

namespace vorpin::test {
namespace {

class RigFacadeTest : public RigTest {
protected:
    rig::RigFacade late; // no controller until a test attaches one
};

TEST_F(RigFacadeTest, BeforeTheControllerSendsAnswerFalseAndTheRecordIsTheInitialOne) {
    TaskProbe<bool> heat(late.startHeat());
    TaskProbe<bool> temp(late.setTemperature(400));
    TaskProbe<void> hold(late.toggleHold());
    EXPECT_TRUE(heat.done() && !heat.value());
    EXPECT_TRUE(temp.done() && !temp.value());
    EXPECT_TRUE(hold.done());
    EXPECT_EQ(late.getState().temperature, rig::initialState.temperature);
    EXPECT_EQ(late.getDeviceName(), std::nullopt);
    EXPECT_TRUE(transport.writtenFrames().isEmpty());
}

TEST_F(RigFacadeTest, ConnectWaitsForTheControllerWhichGetsTheRememberedObserverAndFlag) {
    std::vector<rig::RigStatePatch> seen;
    late.setStateCallback([&seen](const rig::RigStatePatch& patch) { seen.push_back(patch); });
    late.setAutoConnectEnabled(true);
    transport.chooserPicks.append(BleDevice{QStringLiteral("rig-1"), QStringLiteral("My Rig")});
    transport.reachable.insert(QStringLiteral("rig-1"));

    TaskProbe<bool> connected(late.connect(QStringLiteral("switch2")));
    clock.advance(5000);
    EXPECT_FALSE(connected.done()) << "waits for the controller";
    EXPECT_FALSE(service->isAutoConnectEnabled());

    late.attach(*service);
    EXPECT_TRUE(service->isAutoConnectEnabled());
    clock.advance(5000);
    ASSERT_TRUE(connected.done());
    EXPECT_TRUE(connected.value());
    EXPECT_TRUE(late.getState().connected);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const rig::RigStatePatch& p) { return p.connected == true; }))
        << "the observer given before the controller sees its updates";
    EXPECT_TRUE(published.empty()) << "the remembered observer replaced the earlier one";
}

} // namespace
} // namespace vorpin::test
