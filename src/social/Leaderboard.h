#pragma once

#include "runtime/Result.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorpin::social {

class FriendsBackend;

// A person's name as the backend shows it to others: an approved display name (at most 20
// characters) or "Anonymous #" and a number. Longer text from the backend is cut here.
inline constexpr int SHOWN_NAME_MAX = 24;

struct BoardDevice {
    QString type;
    QString label; // "Switch Go" for "switchgo", "Switch 2" for any other type
    qint64 cycles = 0;
    qint64 seconds = 0;
    friend bool operator==(const BoardDevice&, const BoardDevice&) = default;
};

// One row of a board, in the backend's order.
struct BoardRow {
    QString userId;
    QString name;
    qint64 cycles = 0;
    qint64 seconds = 0;
    bool isMe = false;
    int rank = 0; // position in the answer, from 1
    QStringList deviceTypes;
    QList<BoardDevice> devices;
    std::optional<QString> freshness; // "fresh", "aging" or "stale"
    friend bool operator==(const BoardRow&, const BoardRow&) = default;
};

// The time ranges and scopes in the order of their tabs: wire value and label.
struct BoardChoice {
    const char* value;
    const char* label;
};
inline constexpr BoardChoice BOARD_WINDOWS[] = {
    {"lifetime", "All time"}, {"monthly", "This month"}, {"weekly", "This week"}};
inline constexpr BoardChoice BOARD_SCOPES[] = {{"global", "Global"}, {"friends", "Friends"}};
inline constexpr int BOARD_LIMIT = 100;

// get_leaderboard's rows; anything that is not an object is left out.
QList<BoardRow> boardRowsFromJson(const QJsonValue& rows);

// "2× Switch 2 · Switch Go": each of the two models once, in that order, counted when it
// occurs more than once; none for no list or only other types.
std::optional<QString> deviceSummary(const QStringList& deviceTypes);

// The freshness mark's text; none for a value that is not one of the three.
std::optional<QString> freshnessText(const QString& freshness);

// get_leaderboard with p_window ("lifetime", "weekly" or "monthly"), p_scope ("global" or
// "friends") and p_limit; a failure carries its display text.
QCoro::Task<Result<QList<BoardRow>>> fetchLeaderboard(FriendsBackend& backend, QString window, QString scope,
                                                      int limit = BOARD_LIMIT);

} // namespace vorpin::social
