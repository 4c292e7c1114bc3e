/*
 * Implements the device side of DeviceBackend over the shared SupabaseClient. It covers claimed
 * devices in "devices", their totals in "device_stats" and per-user settings in "app_settings",
 * plus lookups through the procedures find_device, match_device and repair_device_stats. Each
 * method first awaits provider_.getSupabase() and fails with notConfiguredError() when that yields
 * null, so nothing is sent while Social is unconfigured. Reads come back as Answer values carrying
 * JSON, and writes are reduced to Done or the backend's error.
 */
#include "social/SupabaseDeviceBackend.h"

#include "social/SupabaseClient.h"
#include "social/SupabaseProvider.h"

namespace vorpin::social {
namespace {

const QString DEVICE_ID = QStringLiteral("id");
const QString DEVICES = QStringLiteral("devices");
const QString DEVICE_COLUMNS = QStringLiteral("id, device_type, nickname, share_code, profiles_updated_at, created_at");
// Appended to DEVICE_COLUMNS, this asks the backend to embed each device's device_stats totals in
// that device's row.
const QString STATS_EMBED = QStringLiteral(", device_stats(total_cycles, total_seconds)");
const QString SETTINGS_COLUMNS = QStringLiteral("auto_connect, low_battery_enabled, low_battery_threshold, "
                                                "low_battery_dismissed, advanced_stealth, native_promo_dismissed, "
                                                "tamsel_shown");

// Builds the named arguments shared by find_device and match_device. A missing name key is sent as
// JSON null, so p_name_key is present in both cases.
QJsonObject keyParams(const QString& serialKey, const std::optional<QString>& nameKey, const QString& type) {
    return {{QStringLiteral("p_serial_key"), serialKey},
            {QStringLiteral("p_name_key"), nameKey ? QJsonValue(*nameKey) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("p_type"), type}};
}

// Reduces a write's answer to success or its error; any rows the backend sends back are dropped.
Answer<Done> doneOf(const BackendResponse& response) {
    return response.error ? Answer<Done>::fail(*response.error) : Answer<Done>::ok({});
}

} // namespace

// Reads the user id from the session held in memory, so no request is made. It yields none when
// the client is unconfigured, when signed out, or when the session's user id is empty.
QCoro::Task<std::optional<QString>> SupabaseDeviceBackend::storedUserId() {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return std::nullopt;
    const auto session = c->auth().getSession();
    if (!session || session->user.id.isEmpty())
        co_return std::nullopt;
    co_return session->user.id;
}

// The shared path for procedure calls: the result data is passed through unchanged, and an error
// replaces it.
QCoro::Task<Answer<QJsonValue>> SupabaseDeviceBackend::call(QString procedure, QJsonObject params) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<QJsonValue>::fail(notConfiguredError());
    const BackendResponse answer = co_await c->rpc(procedure, params).execute();
    if (answer.error)
        co_return Answer<QJsonValue>::fail(*answer.error);
    co_return Answer<QJsonValue>::ok(answer.data);
}

QCoro::Task<Answer<QJsonValue>> SupabaseDeviceBackend::findDevice(QString serialKey, std::optional<QString> nameKey,
                                                                  QString type) {
    const QJsonObject params = keyParams(serialKey, nameKey, type);
    co_return co_await call(QStringLiteral("find_device"), params);
}

QCoro::Task<Answer<QJsonValue>> SupabaseDeviceBackend::matchDevice(QString serialKey, std::optional<QString> nameKey,
                                                                   QString type) {
    const QJsonObject params = keyParams(serialKey, nameKey, type);
    co_return co_await call(QStringLiteral("match_device"), params);
}

QCoro::Task<Answer<QJsonValue>> SupabaseDeviceBackend::readDevices(QString userId, bool withStats) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<QJsonValue>::fail(notConfiguredError());
    // Arguments are named before a co_await: g++ 12 destroys a temporary made inside a co_await
    // expression twice.
    const QString columns = withStats ? DEVICE_COLUMNS + STATS_EMBED : DEVICE_COLUMNS;
    // Only this user's devices are read, ordered by created_at. The stats embed is added only when
    // withStats asks for it.
    const BackendResponse rows = co_await c->from(DEVICES)
                                     .select(columns)
                                     .eq(QStringLiteral("user_id"), userId)
                                     .order(QStringLiteral("created_at"))
                                     .execute();
    if (rows.error)
        co_return Answer<QJsonValue>::fail(*rows.error);
    co_return Answer<QJsonValue>::ok(rows.data);
}

QCoro::Task<Answer<Done>> SupabaseDeviceBackend::updateDevice(QString deviceId, QJsonObject columns) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    // The update is limited to the one row whose id matches deviceId, and only the given columns
    // change.
    co_return doneOf(co_await c->from(DEVICES).update(columns).eq(DEVICE_ID, deviceId).execute());
}

QCoro::Task<Answer<Done>> SupabaseDeviceBackend::deleteDevice(QString deviceId) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    co_return doneOf(co_await c->from(DEVICES).deleteRows().eq(DEVICE_ID, deviceId).execute());
}

QCoro::Task<Answer<Done>> SupabaseDeviceBackend::upsertDeviceStats(QJsonObject row) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    // The upsert is keyed on device_id, so a device that already has a stats row gets that row
    // written over instead of a second one.
    co_return doneOf(
        co_await c->from(QStringLiteral("device_stats")).upsert(row, QStringLiteral("device_id")).execute());
}

QCoro::Task<Answer<Done>> SupabaseDeviceBackend::repairDeviceStats(QJsonObject params) {
    // The procedure's result data is discarded; only whether it failed matters.
    const Answer<QJsonValue> answer = co_await call(QStringLiteral("repair_device_stats"), params);
    co_return answer.error ? Answer<Done>::fail(*answer.error) : Answer<Done>::ok({});
}

QCoro::Task<Answer<std::optional<QJsonObject>>> SupabaseDeviceBackend::readAppSettings(QString userId) {
    using A = Answer<std::optional<QJsonObject>>;
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return A::fail(notConfiguredError());
    // maybeSingle asks for at most one row, since settings are one row per user.
    const BackendResponse row = co_await c->from(QStringLiteral("app_settings"))
                                    .select(SETTINGS_COLUMNS)
                                    .eq(QStringLiteral("user_id"), userId)
                                    .maybeSingle()
                                    .execute();
    if (row.error)
        co_return A::fail(*row.error);
    // An object is the user's settings row. Null or undefined means the user has no row yet, which
    // is success with none. Anything else, such as an array, fails as unreadable with the answer's
    // status.
    if (row.data.isObject())
        co_return A::ok(row.data.toObject());
    if (row.data.isNull() || row.data.isUndefined())
        co_return A::ok(std::nullopt);
    co_return A::fail(unreadableAnswer(row.status));
}

QCoro::Task<Answer<Done>> SupabaseDeviceBackend::upsertAppSettings(QJsonObject row) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    co_return doneOf(co_await c->from(QStringLiteral("app_settings")).upsert(row, QStringLiteral("user_id")).execute());
}

} // namespace vorpin::social
