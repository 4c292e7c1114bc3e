#pragma once

#include "FakeBleTransport.h"
#include "rig/RigController.h"
#include "rig/RigFacade.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Spawn.h"
#include "runtime/VirtualScheduler.h"
#include "support/RigControllerAccess.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vorpin::test {

// The rig most tests of this folder connect to.
inline const QString RIG = QStringLiteral("AA:BB:CC:00:00:01");

// A status report 0xA9 with readable defaults: profile 1 on Steady at 400 °F, not heating.
struct StatusFrame {
    int offset = 0;
    int profile = 1;
    int lightMode = 26;
    bool heating = false;
    int autoShutOff = 15;
    int mode = 161;
    int temp = 400;
    int unit = 15;
    int countdown = 0;
    bool haptic = true;
    int extensions = 0;
    int battery = 80;
    bool charging = false;
    int brightness = 100;

    QByteArray bytes(int length = 19) const {
        QByteArray b(length, '\0');
        const int values[] = {0xA9,
                              length,
                              offset & 0xFF,
                              profile,
                              0,
                              0,
                              lightMode,
                              heating ? 170 : 0,
                              autoShutOff,
                              mode,
                              temp >> 8,
                              temp & 0xFF,
                              unit,
                              countdown,
                              haptic ? 170 : 0,
                              extensions,
                              battery,
                              charging ? 170 : 0,
                              brightness};
        for (int i = 0; i < length && i < 19; ++i)
            b[i] = static_cast<char>(values[i]);
        return b;
    }
};

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// A controller wired to a virtual clock, an in-memory store and a recording transport.
class RigTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    KeyValueStore store;
    FakeBleTransport transport{clock};
    std::unique_ptr<rig::RigController> service = std::make_unique<rig::RigController>(clock, store, transport);
    std::vector<rig::RigStatePatch> published;
    // How the screens and the page's commands reach the controller.
    rig::RigFacade facade{*service};

    RigTest() {
        service->setStateCallback([this](const rig::RigStatePatch& patch) { published.push_back(patch); });
    }

    // What the connection lifecycle does on a manual connect, minus the Bluetooth part.
    void link(const QString& deviceType = QStringLiteral("switch2"), std::optional<QString> firmware = std::nullopt) {
        core().linkDevice(QStringLiteral("rig-1"), deviceType);
        core().resetLink(QStringLiteral("My Rig"));
        rig::RigStatePatch patch;
        patch.connected = true;
        patch.deviceType = deviceType;
        patch.linkFirmware = firmware;
        core().updateState(patch);
    }

    // Linked, with the first status report received (the settings gate is open).
    void linkAndReport(const StatusFrame& status = {}, std::optional<QString> firmware = std::nullopt) {
        link(QStringLiteral("switch2"), std::move(firmware));
        service->handleNotificationData(status.bytes());
    }

    void setState(const rig::RigStatePatch& patch) { core().updateState(patch); }
    const rig::RigState& state() const { return service->getState(); }
    rig::EchoStamps& stamps() { return core().stamps(); }

public:
    // The controller's insides, as its parts see them (also for the table helpers of tests).
    rig::RigControllerTestAccess::Core core() { return rig::RigControllerTestAccess::Core(*service); }

protected:
    // Starts a coroutine and keeps its result for the test to read once it finished.
    template <class T> std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
        auto result = std::make_shared<std::optional<T>>();
        spawn(keep(std::move(task), result), QStringLiteral("test task"));
        return result;
    }

private:
    template <class T> static QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) {
        *into = co_await task;
    }
};

} // namespace vorpin::test
