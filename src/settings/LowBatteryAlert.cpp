/*
 * Decides when to warn about low battery from two inputs: readings pushed through evaluate() and
 * settings changes delivered by the store subscription. Both paths end in run(), which compares
 * the level with the stored threshold. lastLevel_ records the previous level to detect a downward
 * crossing. warned_ stops a second warning until something re-arms it. The setters write only to
 * the store; their effects come back through onSettings.
 */
#include "settings/LowBatteryAlert.h"

namespace vorpin::settings {

QString lowBatteryText(int battery) {
    return QStringLiteral("Your Switch is at %1% battery remaining.").arg(battery);
}

LowBatteryAlert::LowBatteryAlert(AppSettingsStore& settings, Effects effects)
    : settings_(settings), effects_(std::move(effects)), seen_(settings.readAppSettings()) {
    unsubscribe_ = settings_.subscribeAppSettings([this](const AppSettings& s, const QString&) { onSettings(s); });
}

LowBatteryAlert::~LowBatteryAlert() {
    unsubscribe_();
}

void LowBatteryAlert::rearm() {
    // With no previous level, the next reading at or below the threshold counts as a crossing.
    lastLevel_.reset();
    warned_ = false;
}

// A new threshold, or the warning turned on (from here or the online account), re-arms.
void LowBatteryAlert::onSettings(const AppSettings& settings) {
    // Example: a threshold moving from 20 to 25 re-arms, and so does switching the warning on.
    // Switching it off, or changing only the dismissal, does not.
    const bool rearms = settings.lowBatteryThreshold != seen_.lowBatteryThreshold ||
                        (settings.lowBatteryEnabled && !seen_.lowBatteryEnabled);
    seen_ = settings;
    if (rearms)
        rearm();
    // Runs at once against the last reading. At level 18, raising the threshold from 15 to 20
    // re-arms, and 18 <= 20 then warns immediately.
    run();
}

void LowBatteryAlert::setEnabled(bool enabled) {
    // Turning it on asks again even after "Don't show again" and re-arms through the settings
    // listener; turning it off keeps the dismissal.
    if (enabled) {
        if (effects_.requestPermission)
            effects_.requestPermission();
        settings_.writeAppSetting(AppSetting::LowBatteryDismissed, false);
    }
    settings_.writeAppSetting(AppSetting::LowBatteryEnabled, enabled);
}

void LowBatteryAlert::setThreshold(double percent) {
    // A changed value re-arms through the settings listener.
    settings_.writeAppSetting(AppSetting::LowBatteryThreshold, clampThreshold(percent));
}

void LowBatteryAlert::dismiss() {
    settings_.writeAppSetting(AppSetting::LowBatteryDismissed, true);
}

void LowBatteryAlert::evaluate(const BatteryReading& reading) {
    // reading_ starts disconnected, so the first connected reading counts. Permission is asked at
    // most once per object, and only while the warning is enabled.
    if (reading.connected && !reading_.connected && !askedOnConnect_ && seen_.lowBatteryEnabled &&
        effects_.requestPermission) {
        askedOnConnect_ = true;
        effects_.requestPermission();
    }
    reading_ = reading;
    run();
}

void LowBatteryAlert::run() {
    if (!reading_.connected) {
        rearm();
        return;
    }
    // Charging clears the previous level but leaves warned_ as it is.
    if (reading_.charging) {
        lastLevel_.reset();
        return;
    }
    const int level = reading_.battery;
    // Levels outside 1..100 are ignored and do not update lastLevel_.
    if (level < 1 || level > 100)
        return;
    const int threshold = seen_.lowBatteryThreshold;
    // With a threshold of 20, going from 21 to 20 crosses. Going from 20 to 19 does not.
    const bool crossed = (!lastLevel_ || *lastLevel_ > threshold) && level <= threshold;
    if (level > threshold)
        warned_ = false;
    if (crossed && !warned_) {
        warned_ = true;
        // The dialog respects "Don't show again". The background notification checks only the
        // enabled flag.
        if (seen_.lowBatteryEnabled && !seen_.lowBatteryDismissed && effects_.openDialog)
            effects_.openDialog(level);
        if (seen_.lowBatteryEnabled && effects_.inBackground && effects_.inBackground() && effects_.notify)
            effects_.notify(level);
    }
    lastLevel_ = level;
}

} // namespace vorpin::settings
