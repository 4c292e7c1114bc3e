/*
 * Maps the interface settings to text keys in the key-value store. readAppSettings rebuilds a
 * complete AppSettings with defaults for absent or unreadable values. Local writes and remote
 * patches both go through store, which turns a SettingValue into stored text or a removal.
 * Afterwards tell reads everything back and notifies subscribers with the source. Thresholds pass
 * through clampThreshold on both the read and the remote path.
 */
#include "settings/AppSettings.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <exception>

namespace vorpin::settings {

namespace {

struct SettingName {
    AppSetting setting;
    const char* name;
    const char* key;
};

// The rows follow the enum order, because entry indexes this array by the enum's numeric value.
constexpr std::array<SettingName, 7> SETTINGS{{
    {AppSetting::AutoConnect, "autoConnect", "switch2_autoconnect"},
    {AppSetting::LowBatteryEnabled, "lowBatteryEnabled", "switch2_lowbat_enabled"},
    {AppSetting::LowBatteryThreshold, "lowBatteryThreshold", "switch2_lowbat_threshold"},
    {AppSetting::LowBatteryDismissed, "lowBatteryDismissed", "switch2_lowbat_dismissed"},
    {AppSetting::AdvancedStealth, "advancedStealth", "switch2_stealth"},
    {AppSetting::NativePromoDismissed, "nativePromoDismissed", "switch2_native_promo_dismissed"},
    {AppSetting::TamselShown, "tamselShown", "switch2_tamsel_shown"},
}};

const SettingName& entry(AppSetting setting) {
    return SETTINGS[static_cast<std::size_t>(setting)];
}

// Like reading an integer from the start of the text: "35", " 7", "12.9" and "40%" read, "x" does not.
std::optional<int> leadingInteger(const QString& text) {
    // Only a leading optionally signed run of digits is captured; anything after it is ignored.
    static const QRegularExpression integer(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = integer.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = match.captured(1).toLongLong(&ok);
    // A run too long for a long long reads as INT_MIN or INT_MAX by its sign. clampThreshold then
    // turns it into 5 or 50.
    if (!ok)
        return match.captured(1).startsWith(QLatin1Char('-')) ? INT_MIN : INT_MAX;
    return static_cast<int>(std::clamp<qlonglong>(value, INT_MIN, INT_MAX));
}

} // namespace

int clampThreshold(double x) {
    if (!std::isfinite(x))
        return LOW_BATTERY_DEFAULT;
    // floor(x + 0.5) rounds halves upward: 12.5 becomes 13, 4.4 becomes 4 and is clamped to 5, and
    // 73 becomes 50.
    return static_cast<int>(std::clamp(std::floor(x + 0.5), double(LOW_BATTERY_MIN), double(LOW_BATTERY_MAX)));
}

QString storageKey(AppSetting setting) {
    return QString::fromLatin1(entry(setting).key);
}

std::optional<AppSetting> settingNamed(const QString& name) {
    for (const SettingName& s : SETTINGS)
        if (name == QLatin1String(s.name))
            return s.setting;
    return std::nullopt;
}

QJsonObject toJson(const AppSettings& s) {
    return {{QStringLiteral("autoConnect"), s.autoConnect},
            {QStringLiteral("lowBatteryEnabled"), s.lowBatteryEnabled},
            {QStringLiteral("lowBatteryThreshold"), s.lowBatteryThreshold},
            {QStringLiteral("lowBatteryDismissed"), s.lowBatteryDismissed},
            {QStringLiteral("advancedStealth"), s.advancedStealth},
            {QStringLiteral("nativePromoDismissed"), s.nativePromoDismissed},
            {QStringLiteral("tamselShown"), s.tamselShown ? QJsonValue(*s.tamselShown) : QJsonValue(QJsonValue::Null)}};
}

AppSettings AppSettingsStore::readAppSettings() const {
    const auto raw = [this](AppSetting s) { return store_.get(storageKey(s)); };
    // Absent or any text other than exactly "1" reads as false.
    const auto isOne = [&raw](AppSetting s) { return raw(s) == QStringLiteral("1"); };
    AppSettings settings;
    settings.autoConnect = isOne(AppSetting::AutoConnect);
    // This one defaults to true, but once stored only "1" keeps it on; a stored "yes" turns it
    // off.
    if (const auto enabled = raw(AppSetting::LowBatteryEnabled))
        settings.lowBatteryEnabled = *enabled == QLatin1String("1");
    if (const auto threshold = raw(AppSetting::LowBatteryThreshold)) {
        const std::optional<int> value = leadingInteger(*threshold);
        // "abc" gives the default 20, "3" gives 5, and "35%" gives 35.
        settings.lowBatteryThreshold = value ? clampThreshold(*value) : LOW_BATTERY_DEFAULT;
    }
    settings.lowBatteryDismissed = isOne(AppSetting::LowBatteryDismissed);
    settings.advancedStealth = isOne(AppSetting::AdvancedStealth);
    if (const auto promo = raw(AppSetting::NativePromoDismissed))
        settings.nativePromoDismissed = *promo != QLatin1String("0");
    // Any other stored text leaves tamselShown empty rather than passing it through.
    if (const auto answer = raw(AppSetting::TamselShown);
        answer == QLatin1String("yes") || answer == QLatin1String("no"))
        settings.tamselShown = answer;
    return settings;
}

// Each call changes one key, so KeyValueStore writes the file once per setting stored.
void AppSettingsStore::store(AppSetting setting, const SettingValue& value) {
    const QString key = storageKey(setting);
    if (std::holds_alternative<std::monostate>(value))
        store_.remove(key);
    else if (const bool* flag = std::get_if<bool>(&value))
        store_.set(key, *flag ? QStringLiteral("1") : QStringLiteral("0"));
    else if (const int* number = std::get_if<int>(&value))
        store_.set(key, QString::number(*number));
    else
        store_.set(key, std::get<QString>(value));
}

void AppSettingsStore::tell(const QString& source) {
    // Subscribers get the settings read back from storage, not the value just written.
    listeners_.notify(readAppSettings(), source);
}

void AppSettingsStore::writeAppSetting(AppSetting setting, const SettingValue& value) {
    store(setting, value);
    tell(SOURCE_LOCAL);
}

std::function<void()> AppSettingsStore::subscribeAppSettings(Listener listener) {
    // Each listener is wrapped so that a throw is logged here. Observers::notify then goes on to
    // the next listener.
    const auto id = listeners_.add([listener = std::move(listener)](const AppSettings& s, const QString& source) {
        try {
            listener(s, source);
        } catch (const std::exception& e) {
            qWarning() << "[settings] a settings listener failed:" << e.what();
        } catch (...) {
            qWarning() << "[settings] a settings listener failed";
        }
    });
    // The remover matches by id, so calling it twice removes nothing the second time.
    return [this, id] { listeners_.remove(id); };
}

AppSettings AppSettingsStore::applyRemoteSettings(const AppSettingsPatch& patch) {
    bool stored = false;
    // Works on any std::optional: an empty one stores nothing and leaves the key as it was.
    const auto put = [this, &stored](AppSetting setting, const auto& value) {
        if (!value)
            return;
        store(setting, SettingValue(*value));
        stored = true;
    };
    put(AppSetting::AutoConnect, patch.autoConnect);
    put(AppSetting::LowBatteryEnabled, patch.lowBatteryEnabled);
    if (patch.lowBatteryThreshold)
        put(AppSetting::LowBatteryThreshold, std::optional(clampThreshold(*patch.lowBatteryThreshold)));
    put(AppSetting::LowBatteryDismissed, patch.lowBatteryDismissed);
    put(AppSetting::AdvancedStealth, patch.advancedStealth);
    put(AppSetting::NativePromoDismissed, patch.nativePromoDismissed);
    // An absent optional compares unequal to both texts, so it is skipped along with unknown
    // answers.
    if (patch.tamselShown == QLatin1String("yes") || patch.tamselShown == QLatin1String("no"))
        put(AppSetting::TamselShown, patch.tamselShown);
    // Several fields stored together produce a single notification, sent after all of them.
    if (stored)
        tell(SOURCE_REMOTE);
    // The settings are returned even when the patch stored nothing.
    return readAppSettings();
}

} // namespace vorpin::settings
