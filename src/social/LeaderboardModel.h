#pragma once

#include "social/Leaderboard.h"

#include <QJsonObject>
#include <QSet>

#include <functional>
#include <memory>

namespace vorpin::social {

// The Leaderboard tab: the scope and time range, loading, the error line, the rows with their
// texts, and which rows show their rigs one by one. A result that arrives after a newer choice
// is dropped; a failure keeps the rows shown before.
class LeaderboardModel {
public:
    LeaderboardModel(FriendsBackend& backend, std::function<void()> changed);
    ~LeaderboardModel();
    LeaderboardModel(const LeaderboardModel&) = delete;
    LeaderboardModel& operator=(const LeaderboardModel&) = delete;

    // The tab shows: Global and All time, loaded afresh.
    QCoro::Task<> open();
    // A choice by its wire value; false when the value names none. A new choice loads.
    bool selectScope(const QString& scope);
    bool selectWindow(const QString& window);
    // "Per device" / "Total" of a row with more than one rig.
    void toggleDevices(const QString& userId);

    bool loading() const { return loading_; }
    const QList<BoardRow>& rows() const { return rows_; }
    QJsonObject toJson() const;

private:
    QCoro::Task<> load();
    void startLoad();
    QJsonObject rowJson(const BoardRow& row) const;

    FriendsBackend& backend_;
    std::function<void()> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int generation_ = 0;
    int scope_ = 0;  // index in BOARD_SCOPES
    int window_ = 0; // index in BOARD_WINDOWS
    bool loading_ = false;
    std::optional<QString> error_;
    QList<BoardRow> rows_;
    QSet<QString> expanded_;
};

} // namespace vorpin::social
