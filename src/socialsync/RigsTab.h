#pragma once

#include "rig/RigFacade.h"
#include "runtime/Result.h"
#include "runtime/Scheduler.h"
#include "social/ScreenTimers.h"
#include "social/SocialDevices.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::social {
class BusyLine;
}

namespace vorpin::socialsync {

class ClaimQuestion;
class SocialSync;

inline constexpr int SYNC_WAIT_SECONDS = 10;

// The "Rigs & Sync" tab of the Profile screen: the on-demand upload, and the account's claimed
// rigs with their nicknames, stats repair and removal. Its operations run through the screen's
// busy line and show their outcome in the screen's notice.
class RigsTab {
public:
    struct Hooks {
        std::function<social::BusyLine&()> busy;
        std::function<void(const QString& text)> notice;
        std::function<bool()> showDeviceNames; // the identity's choice
        std::function<void()> changed;
    };

    RigsTab(rig::RigFacade& rig, social::SocialDevices& devices, SocialSync& sync, ClaimQuestion& question,
            Scheduler& scheduler, Hooks hooks);
    ~RigsTab();
    RigsTab(const RigsTab&) = delete;
    RigsTab& operator=(const RigsTab&) = delete;

    // The list loads with the screen; the error is the screen's to show.
    QCoro::Task<Status> load();
    // The Sync button: the connected rig goes up now, whatever changed.
    QCoro::Task<> syncNow();
    QCoro::Task<Status> uploadNow();

    void startRename(const QString& deviceId);
    void setRenameInput(const QString& text);
    void cancelRename();
    QCoro::Task<> saveRename();
    QCoro::Task<> fixStats(QString deviceId);
    void openRemove(const QString& deviceId);
    void cancelRemove();
    QCoro::Task<> confirmRemove();

    const QList<social::ClaimedRig>& rigs() const { return rigs_; }
    QJsonObject toJson() const;

private:
    QJsonObject syncJson() const;
    QJsonObject rowJson(const social::ClaimedRig& rig) const;
    QCoro::Task<> reload();
    QCoro::Task<Status> repairConnected(QString deviceId, int connectionId);
    bool fixAllowed(const social::ClaimedRig& rig) const;
    void changed() const { hooks_.changed(); }

    rig::RigFacade& rig_;
    social::SocialDevices& devices_;
    SocialSync& sync_;
    ClaimQuestion& question_;
    Scheduler& scheduler_;
    Hooks hooks_;
    social::Countdown wait_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QList<social::ClaimedRig> rigs_;
    bool loading_ = false;
    bool syncing_ = false;
    std::optional<QString> renameId_;
    QString renameInput_;
    std::optional<QString> removeId_;
    std::optional<QString> repairingId_;
    bool removing_ = false;
};

} // namespace vorpin::socialsync
