#pragma once

#include "friends/Friends.h"
#include "runtime/Scheduler.h"
#include "social/ScreenTimers.h"

#include <QJsonObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::rig {
class RigFacade;
}
namespace vorpin::profiles {
class ProfileWriter;
}

namespace vorpin::friends {

// A friend's rigs: each published rig with its profiles, and copying one of them into a slot
// of the connected rig through the profile write sequence. It replaces the Profile screen while
// open and has its own error line.
class FriendRigsView {
public:
    struct Hooks {
        // The names of the connected rig's profiles, when known.
        std::function<std::optional<ProfileNameList>()> myProfileNames;
        std::function<void()> changed;
    };

    FriendRigsView(Friends& friends, rig::RigFacade& rig, profiles::ProfileWriter& writer, Scheduler& scheduler,
                   Hooks hooks);
    ~FriendRigsView();
    FriendRigsView(const FriendRigsView&) = delete;
    FriendRigsView& operator=(const FriendRigsView&) = delete;

    QCoro::Task<> open(FriendEntry friendEntry);
    void close();
    bool isOpen() const { return friend_.has_value(); }

    void toggleDevice(const QString& deviceId);
    void togglePicker(const QString& deviceId, int slot);
    // Copies the profile into slot 1 to 5 of the connected rig.
    QCoro::Task<> copy(QString deviceId, int fromSlot, int toSlot);

    QJsonValue toJson() const;

private:
    struct ProfileKey {
        QString deviceId;
        int slot = 0;
        friend bool operator==(const ProfileKey&, const ProfileKey&) = default;
    };

    const FriendDevice* device(const QString& deviceId) const;
    const profiles::DecodedProfile* profile(const QString& deviceId, int slot) const;
    QCoro::Task<std::optional<QString>> stillShared(QString deviceId, int slot);
    QCoro::Task<std::optional<QString>> write(profiles::DecodedProfile shared, int toSlot);
    void keepFriendsDevices(const QList<FriendDevice>& all);
    QJsonObject deviceJson(const FriendDevice& device) const;
    QJsonObject profileJson(const FriendDevice& device, const profiles::DecodedProfile& shared) const;
    QJsonValue pickerJson(const ProfileKey& key) const;
    void changed() const { hooks_.changed(); }

    Friends& friends_;
    rig::RigFacade& rig_;
    profiles::ProfileWriter& writer_;
    Scheduler& scheduler_;
    Hooks hooks_;
    social::TimedText copied_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int generation_ = 0;

    std::optional<FriendEntry> friend_;
    bool loading_ = false;
    std::optional<QString> error_;
    QList<FriendDevice> devices_;
    QSet<QString> expanded_;
    std::optional<ProfileKey> picker_;
    std::optional<ProfileKey> copying_;
    std::optional<ProfileKey> copiedKey_;
};

} // namespace vorpin::friends
