#pragma once

#include "rig/RigFrames.h"
#include "rig/RigPartHost.h"
#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace vorpin::rig {

// The rig's device settings (haptics, brightness, light mode, auto shut-off, display unit),
// cleaning and identity (name and serial). Settings change optimistically: the record first,
// then one 0xB9 that restates every setting with the session as it runs.
class RigDeviceSettings {
public:
    // What these operations need of the controller that owns them.
    class Host : public RigPartHost {
    public:
        // Opens the echo window of a settings change.
        virtual void markSettingsChange() = 0;
        virtual QCoro::Task<bool> write(QByteArray frame) = 0;
        virtual QCoro::Task<bool> writeB9(bool heat, std::optional<int> extensions, SettingsOverrides overrides) = 0;
        virtual const std::optional<QString>& linkedDeviceType() const = 0;
        // The chooser's name for the current link, if it gave one.
        virtual const std::optional<QString>& chooserName() const = 0;

    protected:
        ~Host() = default;
    };

    RigDeviceSettings(Host& rig, KeyValueStore& store) : rig_(rig), store_(store) {}

    // Callers keep the values in range (brightness 0-100, auto shut-off 0-60 minutes).
    QCoro::Task<bool> setHaptic(bool enabled);
    QCoro::Task<bool> setBrightness(int percent);
    QCoro::Task<bool> setLightMode(int mode);
    QCoro::Task<bool> setAutoShutOff(int minutes);
    // "F" or "C"; false, changing nothing, on firmware that has no display unit setting.
    QCoro::Task<bool> setRigUnit(QString unit);
    QCoro::Task<bool> startClean();
    QCoro::Task<bool> stopClean();

    // The chooser's name for this link (and stored), else the stored name of this model.
    std::optional<QString> getDeviceName();
    // Writes the first 29 characters in two frames and stores them; result of the second frame.
    QCoro::Task<bool> setDeviceName(QString name);
    // Serial number the rig reported on this link.
    std::optional<QString> getDeviceSerial() const { return serial_; }
    // The rig reported its serial (stored for its model), or a new link forgot it (nullopt).
    void noteSerial(std::optional<QString> serial);

private:
    QCoro::Task<bool> apply(RigStatePatch patch);
    QString storedNameKey() const;

    Host& rig_;
    KeyValueStore& store_;
    std::optional<QString> serial_;
};

} // namespace vorpin::rig
