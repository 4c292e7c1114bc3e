#pragma once

#include "runtime/Result.h"
#include "runtime/Scheduler.h"
#include "settings/AppSettings.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::social {
class DeviceBackend;
}

namespace vorpin::socialsync {

inline constexpr qint64 SETTINGS_UPLOAD_DELAY_MS = 1500;

// The account's settings row read as a partial settings object: only the columns that are set,
// and the support answer only when it is "yes" or "no".
settings::AppSettingsPatch settingsPatchOfRow(const QJsonObject& row);
// The row that stores all seven settings for a user.
QJsonObject settingsRow(const settings::AppSettings& settings, const QString& userId);

// Keeps a handful of application settings in the account so that they follow the user to
// other devices. Changes made here go up 1500 ms after the last one; changes that came from the
// account are never sent back.
class SettingsSync {
public:
    struct Gates {
        std::function<bool()> socialOn;     // the shell's Social state
        std::function<bool()> settingsSync; // the account's settings sync choice, kept locally
    };

    SettingsSync(settings::AppSettingsStore& settings, social::DeviceBackend& backend, Scheduler& scheduler,
                 Gates gates);
    ~SettingsSync();
    SettingsSync(const SettingsSync&) = delete;
    SettingsSync& operator=(const SettingsSync&) = delete;

    QCoro::Task<Result<std::optional<settings::AppSettingsPatch>>> fetchAppSettings();
    QCoro::Task<Status> pushAppSettings(settings::AppSettings values);

    // At start, when Social turns on and on leaving the Social view: the account's settings
    // replace this device's; failures wait for the next time.
    QCoro::Task<> download();
    // The current settings, at once (settings sync was just turned on); failures are ignored.
    QCoro::Task<> uploadNow();
    bool uploadPending() const { return timer_ != 0; }

private:
    void onChange(const settings::AppSettings& values, const QString& source);
    void flush();
    QCoro::Task<> push(settings::AppSettings values);

    settings::AppSettingsStore& settings_;
    social::DeviceBackend& backend_;
    Scheduler& scheduler_;
    Gates gates_;
    std::function<void()> unsubscribe_;
    std::optional<settings::AppSettings> waiting_;
    Scheduler::TimerId timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorpin::socialsync
