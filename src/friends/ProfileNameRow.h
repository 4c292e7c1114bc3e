#pragma once

#include "friends/ProfileNames.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::rig {
class RigFacade;
struct RigState;
} // namespace vorpin::rig

namespace vorpin::friends {

// The connected rig's profile names as the shell keeps them (loaded when Social is on and the
// rig has told who it is, again when the rig, its serial or the claims change or the user leaves
// the Social view), and the name row under the profile buttons with its edit and status mark.
// Names of a past connection are never shown or written for the current one.
class ProfileNameRow {
public:
    enum class LoadStatus { Loading, Ready, Offline };
    enum class Mark { Idle, Saving, Saved, Failed };

    struct Hooks {
        std::function<bool()> socialOn;               // the shell's Social state
        std::function<QCoro::Task<bool>()> available; // backend configured and a session stored (no request)
    };

    ProfileNameRow(ProfileNames& names, rig::RigFacade& rig, Scheduler& scheduler, Hooks hooks);
    ~ProfileNameRow();
    ProfileNameRow(const ProfileNameRow&) = delete;
    ProfileNameRow& operator=(const ProfileNameRow&) = delete;

    // Loads again (a claim, leaving the Social view, Social turned on or off).
    void reload();
    // The names in use: for the connected rig, while the load's conditions hold.
    std::optional<ProfileNameList> namesInUse() const;

    // The editor: focusing starts an edit of the active profile, typing changes it, leaving the
    // field ends it (saving when it changed), Escape drops it.
    void startEdit();
    void editInput(const QString& text);
    void endEdit();
    void cancelEdit();
    // The shell's save: shown at once, then as the backend stored it; put back on failure.
    QCoro::Task<vorpin::Status> save(int slot, QString text);

    QJsonObject toJson() const;
    Observers<>::Id addChangeObserver(std::function<void()> observer) { return changed_.add(std::move(observer)); }

private:
    struct Loaded {
        int connectionId = 0;
        std::optional<QString> deviceId;
        QString cacheKey;
        ProfileNameList names;
        LoadStatus status = LoadStatus::Loading;
    };
    struct Edit {
        int slot = 0;
        QString text;
        std::optional<QString> before;
    };

    bool conditionsHold() const;
    bool editable() const;
    int activeProfile() const;
    QString loadInputs() const;
    QCoro::Task<> load();
    void onRigChanged();
    void setMark(Mark mark);
    QCoro::Task<> saveEdit(int slot, QString text);
    void changed() { changed_.notify(); }

    ProfileNames& names_;
    rig::RigFacade& rig_;
    Scheduler& scheduler_;
    quint64 rigObserver_ = 0;
    Hooks hooks_;
    Observers<> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int loadGeneration_ = 0;
    QString lastInputs_;
    int lastProfile_ = 0;

    std::optional<Loaded> loaded_;
    std::optional<Edit> edit_;
    Mark mark_ = Mark::Idle;
    Scheduler::TimerId markTimer_ = 0;
};

} // namespace vorpin::friends
