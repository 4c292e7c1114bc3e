#pragma once

#include "runtime/Scheduler.h"
#include "social/BusyLine.h"
#include "social/ScreenTimers.h"
#include "social/SocialIdentity.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::social {

class SocialAccount;

// The Profile screen: its section bar, error line and notice, and the Account tab (display
// name and its request, privacy, the recovery code kept on this device, signing out and
// deleting the account). The other sections' content comes from their own areas.
class SocialProfileModel {
public:
    enum class Section { Account, Rigs, Friends, Advanced };

    struct Hooks {
        std::function<const std::optional<SocialIdentity>&()> identity;
        std::function<void(SocialIdentity)> identityChanged;
        std::function<void()> signedOut; // after signing out or deleting the account
        std::function<bool(const QString& text)> copyText;
        std::function<void()> changed;
    };

    SocialProfileModel(SocialAccount& account, Scheduler& scheduler, Hooks hooks);
    ~SocialProfileModel();
    SocialProfileModel(const SocialProfileModel&) = delete;
    SocialProfileModel& operator=(const SocialProfileModel&) = delete;

    // The screen opens: fresh state, then the name request and the stored code load.
    QCoro::Task<> open();
    bool loading() const { return loading_; }

    static std::optional<Section> sectionFromKey(const QString& key);
    void selectSection(Section section);
    void setNameInput(const QString& text);
    QCoro::Task<> requestName();
    QCoro::Task<> setPrivacy(Privacy field, bool value);
    void toggleRecoveryShown();
    void copyRecoveryCode();
    QCoro::Task<> signOut();
    void openDelete();
    void cancelDelete();
    QCoro::Task<> confirmDelete();

    QJsonObject toJson() const;

    // A section whose content another area provides (the Rigs & Sync tab): it loads with the
    // screen, and its operations share the screen's busy line and notice.
    struct SectionContent {
        std::function<QCoro::Task<Status>()> load;
        std::function<QJsonValue()> toJson;
        std::function<QJsonValue()> badge; // the section bar's mark, or null; may be empty
    };
    void setRigsSection(SectionContent content) { rigsSection_ = std::move(content); }
    void setFriendsSection(SectionContent content) { friendsSection_ = std::move(content); }
    // A view that replaces the whole screen while it is open (a friend's rigs): its state, null
    // while closed, and how to close it when the screen opens afresh.
    struct Overlay {
        std::function<QJsonValue()> toJson;
        std::function<void()> close;
    };
    void setOverlay(Overlay overlay) { overlay_ = std::move(overlay); }
    BusyLine& busyLine() { return busy_; }
    void showNotice(const QString& text) { notice_.show(text); }
    void contentChanged() const { changed(); }

private:
    bool canRequest() const;
    std::optional<QString> nameError() const;
    QJsonObject accountJson() const;
    QJsonValue recoveryJson() const;
    void changed() const { hooks_.changed(); }

    SocialAccount& account_;
    Hooks hooks_;
    BusyLine busy_;
    TimedText notice_;
    TimedText copied_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int generation_ = 0;

    Section section_ = Section::Account;
    bool loading_ = false;
    std::optional<NameRequest> nameRequest_;
    QString nameInput_;
    std::optional<QString> recoveryCode_;
    bool recoveryShown_ = false;
    bool deleteOpen_ = false;
    SectionContent rigsSection_;
    SectionContent friendsSection_;
    Overlay overlay_;
};

// The five privacy choices as the page shows them: label, value, and whether each can be
// changed now (never while busy; the two name choices only while profiles are published).
QJsonArray privacyToggles(const SocialIdentity& identity, bool busy);

} // namespace vorpin::social
