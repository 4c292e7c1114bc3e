#pragma once

#include "settings/AppSettings.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorpin::settings {

// What the alert reads of the rig.
struct BatteryReading {
    bool connected = false;
    int battery = 0;
    bool charging = false;
    friend bool operator==(const BatteryReading&, const BatteryReading&) = default;
};

QString lowBatteryText(int battery);
inline const QString LOW_BATTERY_TITLE = QStringLiteral("Low battery");

// The low-battery warning: warns once when the level crosses the threshold downwards, re-arms
// when the level rises above it, on disconnection, on a threshold change and when the warning is
// turned on. Charging forgets the level, so pulling the charger below the threshold warns.
class LowBatteryAlert {
public:
    struct Effects {
        std::function<void(int battery)> openDialog = {};
        std::function<void(int battery)> notify = {};
        std::function<bool()> inBackground = {}; // the window is not visible
        std::function<void()> requestPermission = {};
    };

    LowBatteryAlert(AppSettingsStore& settings, Effects effects);
    ~LowBatteryAlert();
    LowBatteryAlert(const LowBatteryAlert&) = delete;
    LowBatteryAlert& operator=(const LowBatteryAlert&) = delete;

    // Called whenever the connection, the level or charging may have changed.
    void evaluate(const BatteryReading& reading);
    // The "Low battery warning" switch: also clears "Don't show again" and asks for permission.
    void setEnabled(bool enabled);
    // The "Warn at" slider: stored clamped; the next evaluation may warn at once.
    void setThreshold(double percent);
    void dismiss();

    bool warned() const { return warned_; }

private:
    void onSettings(const AppSettings& settings);
    void rearm();
    void run();

    AppSettingsStore& settings_;
    Effects effects_;
    std::function<void()> unsubscribe_;
    AppSettings seen_;
    BatteryReading reading_;
    std::optional<int> lastLevel_;
    bool warned_ = false;
    bool askedOnConnect_ = false;
};

} // namespace vorpin::settings
