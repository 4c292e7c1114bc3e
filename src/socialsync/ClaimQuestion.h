#pragma once

#include "rig/RigFacade.h"
#include "runtime/Observers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace vorpin::social {
class SocialDevices;
}

namespace vorpin::socialsync {

class SocialSync;

// "Is this your rig?": asked once per connection of a rig that is neither the account's nor
// ignored, answered with Yes (claim it), No (not this run) or Don't ask (never on this device).
class ClaimQuestion {
public:
    struct Hooks {
        std::function<bool()> socialOn;              // the shell's Social state
        std::function<bool()> configured;            // the backend's settings are present
        std::function<QCoro::Task<bool>()> signedIn; // a session is kept on this device
        std::function<void()> claimed;               // a rig joined the account
    };

    ClaimQuestion(rig::RigFacade& rig, social::SocialDevices& devices, SocialSync& sync, Hooks hooks);
    ~ClaimQuestion();
    ClaimQuestion(const ClaimQuestion&) = delete;
    ClaimQuestion& operator=(const ClaimQuestion&) = delete;

    // Considers the current connection (Social's state or a watched field changed).
    void check();
    // Asks about the connected rig now (an upload found it isn't the account's).
    void ask();
    // While another prompt shows, the question waits behind it.
    void setHeld(bool held);

    QCoro::Task<> answerYes();
    void answerNo();
    void answerNever();

    bool isShowing() const { return question_.has_value() && !held_; }
    QJsonObject toJson() const;
    // Hears each change of the dialog's content.
    Observers<>::Id addChangeObserver(std::function<void()> observer) { return changed_.add(std::move(observer)); }

private:
    struct Question {
        int connectionId = 0;
        std::optional<QString> name;
        QString type;
        std::optional<QString> serial;
    };

    using Watched = std::tuple<bool, int, int, std::optional<QString>, bool>;
    static Watched watchedOf(const rig::RigState& state);
    void onPatch(const rig::RigStatePatch& patch);
    QCoro::Task<> consider(int generation, rig::RigState state);
    bool isCurrent(int generation, int connectionId) const;
    void close();
    void changed() { changed_.notify(); }

    rig::RigFacade& rig_;
    social::SocialDevices& devices_;
    SocialSync& sync_;
    Hooks hooks_;
    Observers<> changed_;
    rig::RigFacade::ObserverId observer_;
    Watched watched_;
    std::optional<int> considered_; // the last connection id looked at
    int generation_ = 0;
    std::optional<Question> question_;
    bool adding_ = false;
    bool held_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorpin::socialsync
