#pragma once

#include "rig/RigController.h"

namespace vorpin::rig {

// The controller's insides as its own parts see them, for tests and benchmarks that drive the
// link, the record and the frames directly instead of through a rig.
struct RigControllerTestAccess {
    class Core {
    public:
        explicit Core(RigController& rig) : rig_(rig) {}

        void updateState(const RigStatePatch& patch) { rig_.updateState(patch); }
        void linkDevice(const QString& deviceId, const QString& deviceType) { rig_.linkDevice(deviceId, deviceType); }
        void unlinkDevice() { rig_.unlinkDevice(); }
        void resetLink(const std::optional<QString>& chooserName = std::nullopt) { rig_.resetLink(chooserName); }
        void useDeviceType(const std::optional<QString>& deviceType) { rig_.useDeviceType(deviceType); }
        const GattLayout& gattLayout() const { return rig_.gattLayout(); }
        bool hasLinkedDevice() const { return rig_.hasLinkedDevice(); }

        QCoro::Task<bool> write(QByteArray frame) { return rig_.write(std::move(frame)); }
        QByteArray buildB9(bool heat, std::optional<int> extensions, const SettingsOverrides& overrides = {}) const {
            return rig_.buildB9(heat, extensions, overrides);
        }
        QCoro::Task<bool> writeB9(bool heat, std::optional<int> extensions, SettingsOverrides overrides = {}) {
            return rig_.writeB9(heat, extensions, overrides);
        }
        QCoro::Task<bool> settingsReady(int timeoutMs = 3000) { return rig_.settingsReady(timeoutMs); }
        QCoro::Task<bool> writeTempPacket(int tempF, std::optional<int> profile = std::nullopt) {
            return rig_.writeTempPacket(tempF, profile);
        }
        QCoro::Task<bool> writeModePacket(int modeCode, std::optional<int> profile = std::nullopt) {
            return rig_.writeModePacket(modeCode, profile);
        }
        QCoro::Task<bool> syncTime() { return rig_.syncTime(); }
        QCoro::Task<> requestStatsRefresh() { return rig_.requestStatsRefresh(); }

        EchoStamps& stamps() { return rig_.stamps_; }
        // Hold entered on the record only, without the frames of the operation.
        void enterHold(int measuredTemp) { rig_.hold_.enterState(measuredTemp); }
        bool settingsReceived() const { return rig_.settingsReceived_; }
        bool isStealthMode() const { return rig_.stealthMode_; }

    private:
        RigController& rig_;
    };
};

} // namespace vorpin::rig
