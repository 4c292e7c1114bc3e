#pragma once

#include "runtime/Observers.h"
#include "runtime/Scheduler.h"
#include "social/BusyLine.h"
#include "social/ScreenTimers.h"
#include "social/SocialIdentity.h"
#include "social/SocialProfileModel.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin {
class KeyValueStore;
}

namespace vorpin::social {

class SocialAccount;

// What the Social view needs from the rest of the application.
struct SocialViewHooks {
    std::function<bool()> configured;                  // the backend's settings are present
    std::function<bool(const QString& text)> copyText; // the system clipboard; false when it failed
    std::function<void()> clearSyncState;              // forget the settings sync's state after leaving the account
    std::function<void()> left;                        // the user left the view: the shell reads Social's state again
};

// The Social view: which pane shows (not configured, checking, gate, restore, show code,
// signed in), the tab, the restore field, the new code and every text that depends on them.
// The page shows toJson() and calls the actions; results that arrive after the view was
// closed change nothing on screen.
class SocialViewModel {
public:
    enum class Pane { NotConfigured, Checking, Gate, Restore, ShowCode, SignedIn };
    enum class Tab { Board, Profile };

    SocialViewModel(SocialAccount& account, KeyValueStore& store, Scheduler& scheduler, SocialViewHooks hooks);
    ~SocialViewModel();
    SocialViewModel(const SocialViewModel&) = delete;
    SocialViewModel& operator=(const SocialViewModel&) = delete;

    // The view opens (fresh state; checks for an account) and is left.
    QCoro::Task<> open();
    void close();
    bool isOpen() const { return open_; }

    QCoro::Task<> turnOn();
    void showRestore();
    void showGate();
    // Keeps the field in canonical form and answers that form.
    QString setRestoreInput(const QString& text);
    QCoro::Task<> signIn();
    void copyNewCode();
    void codeSaved();
    void selectTab(Tab tab);
    // One privacy choice, from the show-code pane or the Account tab.
    QCoro::Task<> setPrivacy(Privacy field, bool value);

    SocialProfileModel& profile() { return profile_; }
    // The Leaderboard tab's content: opened each time the tab shows, published inside the view.
    struct BoardContent {
        std::function<void()> open;
        std::function<QJsonValue()> toJson;
    };
    void setBoard(BoardContent board) { board_ = std::move(board); }
    // Content that other models show inside the view has changed.
    void contentChanged() { changed(); }
    Pane pane() const;
    Tab tab() const { return tab_; }
    const std::optional<SocialIdentity>& identity() const { return identity_; }
    int leaveCount() const { return leaves_; }

    QJsonObject toJson() const;
    Observers<>::Id addChangeObserver(std::function<void()> observer) { return changed_.add(std::move(observer)); }

private:
    void changed() { changed_.notify(); }
    void enterSignedIn(SocialIdentity identity);
    void signedOut();
    void markEnabled();
    void spawnProfile();
    void openBoard();

    SocialAccount& account_;
    KeyValueStore& store_;
    SocialViewHooks hooks_;
    Observers<> changed_;
    BusyLine busy_;
    TimedText copied_;
    SocialProfileModel profile_;
    BoardContent board_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool open_ = false;
    int generation_ = 0; // each open and close starts a new one
    int leaves_ = 0;
    bool checking_ = false;
    Pane pane_ = Pane::Gate;
    Tab tab_ = Tab::Board;
    std::optional<SocialIdentity> identity_;
    QString newCode_;
    QString restoreInput_;
};

} // namespace vorpin::social
