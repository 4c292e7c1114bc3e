/*
 * Syncs the app settings with the account's settings row. Free functions convert between
 * AppSettings and the JSON row. Local changes, when the Social and settings-sync gates are both
 * on, are debounced by SETTINGS_UPLOAD_DELAY_MS so only the latest values wait. flush then spawns
 * the upload. download reads the row and applies it as remote settings, which onChange then
 * ignores, so a download never echoes back up. Without a stored user id, both directions succeed
 * without doing anything.
 */
#include "socialsync/SettingsSync.h"

#include "runtime/Spawn.h"
#include "social/DeviceBackend.h"
#include "social/ErrorDisplay.h"

namespace vorpin::socialsync {
namespace {

using settings::AppSettings;
using settings::AppSettingsPatch;

// A missing, null or non-boolean column yields no value, leaving that setting unset in the patch.
std::optional<bool> flagOf(const QJsonObject& row, const char* column) {
    const QJsonValue value = row.value(QLatin1String(column));
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

} // namespace

AppSettingsPatch settingsPatchOfRow(const QJsonObject& row) {
    AppSettingsPatch patch;
    patch.autoConnect = flagOf(row, "auto_connect");
    patch.lowBatteryEnabled = flagOf(row, "low_battery_enabled");
    const QJsonValue threshold = row.value(QStringLiteral("low_battery_threshold"));
    // A threshold is taken only when the column holds a number.
    if (threshold.isDouble())
        patch.lowBatteryThreshold = threshold.toDouble();
    patch.lowBatteryDismissed = flagOf(row, "low_battery_dismissed");
    patch.advancedStealth = flagOf(row, "advanced_stealth");
    patch.nativePromoDismissed = flagOf(row, "native_promo_dismissed");
    const QString tamsel = row.value(QStringLiteral("tamsel_shown")).toString();
    // Only "yes" and "no" are accepted; any other value leaves tamselShown unset.
    if (tamsel == QLatin1String("yes") || tamsel == QLatin1String("no"))
        patch.tamselShown = tamsel;
    return patch;
}

QJsonObject settingsRow(const AppSettings& s, const QString& userId) {
    return {
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("auto_connect"), s.autoConnect},
        {QStringLiteral("low_battery_enabled"), s.lowBatteryEnabled},
        {QStringLiteral("low_battery_threshold"), s.lowBatteryThreshold},
        {QStringLiteral("low_battery_dismissed"), s.lowBatteryDismissed},
        {QStringLiteral("advanced_stealth"), s.advancedStealth},
        {QStringLiteral("native_promo_dismissed"), s.nativePromoDismissed},
        {QStringLiteral("tamsel_shown"), s.tamselShown ? QJsonValue(*s.tamselShown) : QJsonValue(QJsonValue::Null)},
    };
}

SettingsSync::SettingsSync(settings::AppSettingsStore& settings, social::DeviceBackend& backend, Scheduler& scheduler,
                           Gates gates)
    : settings_(settings), backend_(backend), scheduler_(scheduler), gates_(std::move(gates)) {
    unsubscribe_ = settings_.subscribeAppSettings(
        [this](const AppSettings& values, const QString& source) { onChange(values, source); });
}

// A pending upload goes with the shell.
SettingsSync::~SettingsSync() {
    *alive_ = false;
    // Cancelling drops any change still waiting for its delay; it is never uploaded.
    scheduler_.cancel(timer_);
    if (unsubscribe_)
        unsubscribe_();
}

QCoro::Task<Result<std::optional<AppSettingsPatch>>> SettingsSync::fetchAppSettings() {
    using R = Result<std::optional<AppSettingsPatch>>;
    const auto userId = co_await backend_.storedUserId();
    if (!userId)
        co_return R::ok(std::nullopt);
    const auto row = co_await backend_.readAppSettings(*userId);
    if (row.error)
        co_return R::fail(social::errorDisplayText(*row.error));
    // No row (or a null one) is not an error; there is simply nothing to apply.
    if (!row.data || !*row.data)
        co_return R::ok(std::nullopt);
    co_return R::ok(settingsPatchOfRow(**row.data));
}

QCoro::Task<Status> SettingsSync::pushAppSettings(AppSettings values) {
    const auto userId = co_await backend_.storedUserId();
    if (!userId)
        co_return Status::ok();
    const QJsonObject row = settingsRow(values, *userId);
    const auto stored = co_await backend_.upsertAppSettings(row);
    co_return stored.error ? Status::fail(social::errorDisplayText(*stored.error)) : Status::ok();
}

QCoro::Task<> SettingsSync::download() {
    if (!gates_.socialOn() || !gates_.settingsSync())
        co_return;
    const auto alive = alive_;
    const auto fetched = co_await fetchAppSettings();
    // A failed fetch is dropped without a message, and the local settings stay as they are.
    if (*alive && fetched && fetched.value())
        settings_.applyRemoteSettings(*fetched.value());
}

QCoro::Task<> SettingsSync::uploadNow() {
    const AppSettings current = settings_.readAppSettings();
    co_await push(current);
}

// Background uploads swallow failures: the next change tries again.
QCoro::Task<> SettingsSync::push(AppSettings values) {
    co_await pushAppSettings(values);
}

// Only changes made on this device go up; the account's own come back as "remote".
void SettingsSync::onChange(const AppSettings& values, const QString& source) {
    if (source != settings::SOURCE_LOCAL || !gates_.socialOn() || !gates_.settingsSync())
        return;
    // Each change replaces the waiting values, so several changes within the delay send only the
    // last.
    waiting_ = values;
    // Cancelling and re-arming makes the delay count from the latest change.
    scheduler_.cancel(timer_);
    timer_ = scheduler_.callAfter(SETTINGS_UPLOAD_DELAY_MS, [this] { flush(); });
}

void SettingsSync::flush() {
    // The timer has fired, so its id is cleared before anything else.
    timer_ = 0;
    if (!waiting_)
        return;
    // exchange empties waiting_, so a second flush with nothing new does nothing.
    const AppSettings values = *std::exchange(waiting_, std::nullopt);
    spawn(push(values), QStringLiteral("settings upload"));
}

} // namespace vorpin::socialsync
