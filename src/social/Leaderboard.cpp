/*
 * Reads get_leaderboard's answer into board rows and builds the device summary and freshness
 * texts; fetchLeaderboard calls the procedure through the friends backend, passes the data to
 * boardRowsFromJson and turns a backend error into its display text.
 */
#include "social/Leaderboard.h"

#include "social/DisplayFormats.h"
#include "social/ErrorDisplay.h"
#include "social/FriendsBackend.h"
#include "social/JsonFields.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorpin::social {
namespace {

const QString SWITCH2 = QStringLiteral("switch2");
const QString SWITCHGO = QStringLiteral("switchgo");

BoardDevice deviceOf(const QJsonObject& entry) {
    const QString type = textOf(entry.value(QLatin1String("type")));
    // Any type but "switchgo", empty or unknown ones included, is labelled "Switch 2"; the raw
    // type is still kept.
    return {type, type == SWITCHGO ? modelLabel(SWITCHGO) : modelLabel(SWITCH2),
            numberOf(entry.value(QLatin1String("cycles"))), numberOf(entry.value(QLatin1String("seconds")))};
}

BoardRow rowOf(const QJsonObject& row, int rank) {
    BoardRow out;
    out.userId = textOf(row.value(QLatin1String("user_id")));
    // Names longer than 24 code points are cut without splitting a surrogate pair.
    out.name = cutToCodePoints(textOf(row.value(QLatin1String("name"))), SHOWN_NAME_MAX);
    out.cycles = numberOf(row.value(QLatin1String("cycles")));
    out.seconds = numberOf(row.value(QLatin1String("seconds")));
    // A missing or non-boolean is_me reads as false.
    out.isMe = row.value(QLatin1String("is_me")).toBool();
    out.rank = rank;
    for (const QJsonValue& type : row.value(QLatin1String("device_types")).toArray())
        if (type.isString())
            out.deviceTypes << type.toString();
    for (const QJsonValue& device : row.value(QLatin1String("devices")).toArray())
        if (device.isObject())
            out.devices << deviceOf(device.toObject());
    const QString freshness = textOf(row.value(QLatin1String("freshness")));
    // Only the three known values are kept; anything else leaves freshness unset.
    if (freshnessText(freshness))
        out.freshness = freshness;
    return out;
}

} // namespace

QList<BoardRow> boardRowsFromJson(const QJsonValue& rows) {
    QList<BoardRow> out;
    // A value that is not an array gives an empty list.
    for (const QJsonValue& row : rows.toArray())
        if (row.isObject())
            out << rowOf(row.toObject(), static_cast<int>(out.size()) + 1);
    return out;
}

std::optional<QString> deviceSummary(const QStringList& deviceTypes) {
    QStringList parts;
    // Fixed order, Switch 2 then Switch Go, and other types are ignored: ["switchgo", "switch2",
    // "switch2"] gives "2× Switch 2 · Switch Go".
    for (const QString& type : {SWITCH2, SWITCHGO}) {
        const auto count = deviceTypes.count(type);
        if (count == 1)
            parts << modelLabel(type);
        else if (count > 1)
            parts << QStringLiteral("%1× %2").arg(count).arg(modelLabel(type));
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> freshnessText(const QString& freshness) {
    if (freshness == QLatin1String("fresh"))
        return QStringLiteral("Synced in the last week");
    if (freshness == QLatin1String("aging"))
        return QStringLiteral("Last synced 1 to 4 weeks ago");
    if (freshness == QLatin1String("stale"))
        return QStringLiteral("Not synced in 30+ days");
    return std::nullopt;
}

QCoro::Task<Result<QList<BoardRow>>> fetchLeaderboard(FriendsBackend& backend, QString window, QString scope,
                                                      int limit) {
    // Arguments are named before the co_await: g++ 12 destroys temporaries made inside a
    // co_await expression twice.
    const QString procedure = QStringLiteral("get_leaderboard");
    const QJsonObject params{
        {QStringLiteral("p_window"), window}, {QStringLiteral("p_scope"), scope}, {QStringLiteral("p_limit"), limit}};
    const auto answer = co_await backend.call(procedure, params);
    if (answer.error)
        co_return Result<QList<BoardRow>>::fail(errorDisplayText(*answer.error));
    // An answer without an error is taken to carry data.
    co_return Result<QList<BoardRow>>::ok(boardRowsFromJson(*answer.data));
}

} // namespace vorpin::social
