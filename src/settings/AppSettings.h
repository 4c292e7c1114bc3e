#pragma once

#include "runtime/KeyValueStore.h"
#include "runtime/Observers.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace vorpin::settings {

inline constexpr int LOW_BATTERY_MIN = 5;
inline constexpr int LOW_BATTERY_MAX = 50;
inline constexpr int LOW_BATTERY_DEFAULT = 20;
inline constexpr int LOW_BATTERY_STEP = 5; // the "Warn at" slider

// The interface-wide settings, as read from storage (absent values already filled in).
struct AppSettings {
    bool autoConnect = false;
    bool lowBatteryEnabled = true;
    int lowBatteryThreshold = LOW_BATTERY_DEFAULT;
    bool lowBatteryDismissed = false;
    bool advancedStealth = false;
    bool nativePromoDismissed = false;
    std::optional<QString> tamselShown; // "yes", "no" or none
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

enum class AppSetting {
    AutoConnect,
    LowBatteryEnabled,
    LowBatteryThreshold,
    LowBatteryDismissed,
    AdvancedStealth,
    NativePromoDismissed,
    TamselShown,
};

// None removes the key; yes/no is stored as "1" or "0"; a number or a text as its text.
using SettingValue = std::variant<std::monostate, bool, int, QString>;

// Settings that arrive from the user's online account; absent fields are left alone.
struct AppSettingsPatch {
    std::optional<bool> autoConnect = std::nullopt;
    std::optional<bool> lowBatteryEnabled = std::nullopt;
    std::optional<double> lowBatteryThreshold = std::nullopt;
    std::optional<bool> lowBatteryDismissed = std::nullopt;
    std::optional<bool> advancedStealth = std::nullopt;
    std::optional<bool> nativePromoDismissed = std::nullopt;
    std::optional<QString> tamselShown = std::nullopt;
};

inline const QString SOURCE_LOCAL = QStringLiteral("local");
inline const QString SOURCE_REMOTE = QStringLiteral("remote");

// A finite number rounded and clamped to 5..50; anything else gives 20.
int clampThreshold(double x);
QString storageKey(AppSetting setting);
// The setting's name as the page and the online account spell it ("autoConnect", ...).
std::optional<AppSetting> settingNamed(const QString& name);
QJsonObject toJson(const AppSettings& settings);

// The settings store over the interface's key-value storage. Every write tells the subscribers.
class AppSettingsStore {
public:
    using Listener = std::function<void(const AppSettings&, const QString& source)>;

    explicit AppSettingsStore(KeyValueStore& store) : store_(store) {}

    AppSettings readAppSettings() const;
    void writeAppSetting(AppSetting setting, const SettingValue& value);
    // The listener hears (all settings, source) after each change. A listener that throws is
    // logged and does not keep the others from hearing. Returns the function that removes it.
    std::function<void()> subscribeAppSettings(Listener listener);
    // Threshold clamped, an unknown support answer dropped, the rest stored; subscribers are
    // told once with "remote" when anything was stored.
    AppSettings applyRemoteSettings(const AppSettingsPatch& patch);

private:
    void store(AppSetting setting, const SettingValue& value);
    void tell(const QString& source);

    KeyValueStore& store_;
    Observers<const AppSettings&, const QString&> listeners_;
};

} // namespace vorpin::settings
