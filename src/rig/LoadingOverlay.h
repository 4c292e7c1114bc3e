#pragma once

#include "rig/RigState.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QJsonObject>

#include <functional>

namespace vorpin::rig {

class RigControls;
class RigFacade;

// The loading overlay over the screens: shown from the start of a connect, again when the rig
// connects until it has reported its whole state (one status report and the five profiles'
// reports), for 8 s at most, and always during the post-connect sync. Its texts follow the
// reports counted so far.
class LoadingOverlay {
public:
    static constexpr qint64 LIMIT_MS = 8000;
    static constexpr int PROFILE_REPORTS = 5;

    // halloween: the season names the profile count "Brewing…".
    LoadingOverlay(RigFacade& rig, RigControls& controls, Scheduler& scheduler, bool halloween);
    ~LoadingOverlay();
    LoadingOverlay(const LoadingOverlay&) = delete;
    LoadingOverlay& operator=(const LoadingOverlay&) = delete;

    // Called after any change of what toJson shows.
    void addChangeObserver(std::function<void()> observer) { changed_.add(std::move(observer)); }

    bool shown() const { return shown_ || rigState().postConnectSyncing; }
    // {shown, title, progress (share of the bar, null: a bar without end), note (or null)}.
    QJsonObject toJson() const;

private:
    const RigState& rigState() const;
    bool hasWholeState() const;
    void follow();
    void stopTimer();
    void publishIfChanged();

    RigFacade& rig_;
    RigControls& controls_;
    Scheduler& scheduler_;
    bool halloween_;
    Observers<const RigStatePatch&>::Id observer_;
    Observers<> changed_;
    bool shown_ = false;
    bool wasConnecting_ = false;
    bool wasConnected_ = false;
    Scheduler::TimerId timer_ = 0;
    QJsonObject published_;
};

} // namespace vorpin::rig
