#pragma once

#include "friends/Friends.h"
#include "runtime/Scheduler.h"
#include "social/ScreenTimers.h"

#include <QJsonObject>

#include <functional>
#include <memory>

namespace vorpin::social {
class BusyLine;
}

namespace vorpin::friends {

inline constexpr int FRIENDS_WAIT_SECONDS = 10;

// The Friends tab of the Profile screen: the user's code, adding by code, the three lists with
// their actions and the refresh countdown. Its operations run through the screen's busy line
// and notice.
class FriendsTab {
public:
    struct Hooks {
        std::function<social::BusyLine&()> busy;
        std::function<void(const QString& text)> notice;
        std::function<QString()> friendCode;
        std::function<bool(const QString& text)> copyText;
        std::function<void(const FriendEntry& friendEntry)> openRigs;
        std::function<void()> changed;
    };
    enum class AddOutcome { Nothing, Sent, Spooky };

    FriendsTab(Friends& friends, Scheduler& scheduler, Hooks hooks);
    ~FriendsTab();
    FriendsTab(const FriendsTab&) = delete;
    FriendsTab& operator=(const FriendsTab&) = delete;

    // The lists load with the screen; the error is the screen's to show.
    QCoro::Task<Status> load();
    QCoro::Task<> refresh();

    // The code field as typed (capitals, at most 8), and whether Halloween is on for this run.
    QString setCodeInput(const QString& text, bool halloween);
    // Add: sends the request (it runs on; the outcome shows in the screen), or, on Halloween,
    // the word SPOOKY clears the field and the page plays its clip.
    AddOutcome add();
    QCoro::Task<> accept(QString userId);
    // Decline, Remove and Cancel are the same operation on different lists.
    QCoro::Task<> remove(QString userId);
    void openRigs(const QString& userId);
    void copyCode();

    const FriendLists& lists() const { return lists_; }
    bool isFriend(const QString& userId) const;
    // The section bar's badge: the number of requests once the lists have loaded.
    QJsonValue badge() const;
    QJsonObject toJson() const;

private:
    bool canAdd() const;
    QCoro::Task<> send(QString code);
    QCoro::Task<Status> reload();
    QCoro::Task<> afterAction(bool done);
    QJsonObject codeJson() const;
    QJsonObject refreshJson() const;
    void changed() const { hooks_.changed(); }

    Friends& friends_;
    Hooks hooks_;
    social::Countdown wait_;
    social::TimedText copied_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    FriendLists lists_;
    bool loaded_ = false;
    bool reloading_ = false;
    QString codeInput_;
    bool halloween_ = false;
};

} // namespace vorpin::friends
