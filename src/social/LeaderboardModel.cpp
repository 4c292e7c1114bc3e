/*
 * Holds the Leaderboard tab's state and renders it as JSON for the view. A changed choice starts a
 * background load; each load takes a new generation number and, after the fetch, applies its
 * result only while the model still exists and no newer load has begun. Every state change calls
 * changed_, and toJson and rowJson derive all texts from the stored rows, choices and expanded
 * set.
 */
#include "social/LeaderboardModel.h"

#include "runtime/Spawn.h"
#include "social/DisplayFormats.h"

#include <QJsonArray>

#include <utility>

namespace vorpin::social {
namespace {

// Shown for the monthly and weekly windows only, never for lifetime.
const QString PERIOD_NOTE =
    QStringLiteral("Counted from daily snapshots, so a rig bought second hand doesn't bring someone else's numbers "
                   "with it. A rig counts from its first snapshot, so a new one fills in over its first week.");

template <std::size_t N> int indexOf(const BoardChoice (&choices)[N], const QString& value) {
    for (std::size_t i = 0; i < N; ++i)
        if (value == QLatin1String(choices[i].value))
            return static_cast<int>(i);
    // No choice's wire value matched.
    return -1;
}

template <std::size_t N> QJsonArray tabsJson(const BoardChoice (&choices)[N], int selected) {
    QJsonArray tabs;
    for (std::size_t i = 0; i < N; ++i)
        tabs.append(QJsonObject{{QStringLiteral("key"), QLatin1String(choices[i].value)},
                                {QStringLiteral("label"), QString::fromUtf8(choices[i].label)},
                                {QStringLiteral("selected"), static_cast<int>(i) == selected}});
    return tabs;
}

QString cyclesText(qint64 cycles) {
    // Singular only for exactly 1; 0 reads "0 cycles".
    return cycles == 1 ? QStringLiteral("1 cycle") : QStringLiteral("%1 cycles").arg(cycles);
}

QJsonObject numbersJson(qint64 cycles, qint64 seconds) {
    return {{QStringLiteral("cycles"), cyclesText(cycles)}, {QStringLiteral("duration"), formatDuration(seconds)}};
}

} // namespace

LeaderboardModel::LeaderboardModel(FriendsBackend& backend, std::function<void()> changed)
    : backend_(backend), changed_(std::move(changed)) {}

// The flag is shared with loads still waiting on the backend, which check it before touching the
// model.
LeaderboardModel::~LeaderboardModel() {
    *alive_ = false;
}

QCoro::Task<> LeaderboardModel::open() {
    // Index 0 of each list, Global and All time; unlike a selection, open awaits its load instead
    // of spawning it.
    scope_ = 0;
    window_ = 0;
    co_await load();
}

void LeaderboardModel::startLoad() {
    spawn(load(), QStringLiteral("leaderboard"));
}

bool LeaderboardModel::selectScope(const QString& scope) {
    const int index = indexOf(BOARD_SCOPES, scope);
    if (index < 0)
        return false;
    // std::exchange stores the new index and returns the old one, so picking the current tab again
    // returns true without reloading.
    if (std::exchange(scope_, index) != index)
        startLoad();
    return true;
}

bool LeaderboardModel::selectWindow(const QString& window) {
    const int index = indexOf(BOARD_WINDOWS, window);
    if (index < 0)
        return false;
    if (std::exchange(window_, index) != index)
        startLoad();
    return true;
}

void LeaderboardModel::toggleDevices(const QString& userId) {
    // remove is false when the id was absent, so one call both collapses and expands.
    if (!expanded_.remove(userId))
        expanded_.insert(userId);
    changed_();
}

QCoro::Task<> LeaderboardModel::load() {
    // The copy keeps the flag readable after this object is destroyed.
    const auto alive = alive_;
    // A slower earlier load later sees a larger generation_ and drops its result.
    const int generation = ++generation_;
    loading_ = true;
    // The old error goes and the view is told before the await, so loading shows without a stale
    // error while the old rows stay.
    error_.reset();
    changed_();
    // The choices are read before the await; a selection made meanwhile starts its own load.
    const QString window = QString::fromLatin1(BOARD_WINDOWS[window_].value);
    const QString scope = QString::fromLatin1(BOARD_SCOPES[scope_].value);
    auto rows = co_await fetchLeaderboard(backend_, window, scope);
    // A dropped result leaves loading_ as it is, for the newer load to clear.
    if (!*alive || generation != generation_)
        co_return;
    loading_ = false;
    if (rows) {
        rows_ = std::move(rows).value();
        // New rows start collapsed; a failed load keeps both the previous rows and their
        // expansions.
        expanded_.clear();
    } else {
        error_ = rows.error();
    }
    changed_();
}

QJsonObject LeaderboardModel::rowJson(const BoardRow& row) const {
    // Expansion only applies to rows with more than one rig, even when the id is in expanded_.
    const bool several = row.devices.size() > 1;
    const bool expanded = several && expanded_.contains(row.userId);
    const auto summary = deviceSummary(row.deviceTypes);
    const auto fresh = row.freshness ? freshnessText(*row.freshness) : std::nullopt;
    QJsonArray devices;
    // A collapsed row sends an empty devices array and its totals; an expanded one sends per-rig
    // lines and null totals.
    if (expanded)
        for (const BoardDevice& device : row.devices) {
            QJsonObject line = numbersJson(device.cycles, device.seconds);
            line.insert(QStringLiteral("label"), device.label);
            devices.append(line);
        }
    return {
        {QStringLiteral("userId"), row.userId},
        {QStringLiteral("rank"), row.rank},
        {QStringLiteral("name"), row.name},
        {QStringLiteral("me"), row.isMe},
        {QStringLiteral("summary"), summary ? QJsonValue(*summary) : QJsonValue::Null},
        {QStringLiteral("freshness"),
         fresh ? QJsonValue(QJsonObject{{QStringLiteral("value"), *row.freshness}, {QStringLiteral("text"), *fresh}})
               : QJsonValue::Null},
        {QStringLiteral("toggle"),
         several ? QJsonValue(QJsonObject{
                       {QStringLiteral("label"), expanded ? QStringLiteral("Total") : QStringLiteral("Per device")},
                       {QStringLiteral("expanded"), expanded}})
                 : QJsonValue::Null},
        {QStringLiteral("totals"), expanded ? QJsonValue::Null : QJsonValue(numbersJson(row.cycles, row.seconds))},
        {QStringLiteral("devices"), devices},
    };
}

QJsonObject LeaderboardModel::toJson() const {
    QJsonArray rows;
    for (const BoardRow& row : rows_)
        rows.append(rowJson(row));
    // Index 1 of BOARD_SCOPES is "friends".
    const bool friends = scope_ == 1;
    QJsonValue empty = QJsonValue::Null;
    // The empty message waits for loading to end, and stays null while rows from an earlier load
    // remain, even after a failure.
    if (!loading_ && rows_.isEmpty())
        empty = friends ? QStringLiteral("No friends on the board yet. Add someone by code from your profile.")
                        : QStringLiteral("Nothing here yet. Be the first.");
    return {
        {QStringLiteral("scopes"), tabsJson(BOARD_SCOPES, scope_)},
        {QStringLiteral("windows"), tabsJson(BOARD_WINDOWS, window_)},
        {QStringLiteral("note"), window_ == 0 ? QJsonValue::Null : QJsonValue(PERIOD_NOTE)},
        {QStringLiteral("error"), error_ ? QJsonValue(*error_) : QJsonValue::Null},
        {QStringLiteral("loading"), loading_ ? QJsonValue(QStringLiteral("Loading the board…")) : QJsonValue::Null},
        {QStringLiteral("empty"), empty},
        {QStringLiteral("rows"), rows},
    };
}

} // namespace vorpin::social
