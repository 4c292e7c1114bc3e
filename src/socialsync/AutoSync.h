#pragma once

#include "rig/RigFacade.h"
#include "runtime/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace vorpin::socialsync {

class SocialSync;

// Uploads the connected rig by itself: at once and then every 300000 ms while Social is on,
// starting afresh whenever the link, its identity, the statistics or the custom curves change
// and after a claim. A run that a fresh start replaced stops before its next write.
class AutoSync {
public:
    AutoSync(rig::RigFacade& rig, SocialSync& sync, Scheduler& scheduler, std::function<bool()> socialOn);
    ~AutoSync();
    AutoSync(const AutoSync&) = delete;
    AutoSync& operator=(const AutoSync&) = delete;

    // Starts the trigger afresh (a claim, or a change that the rig's record doesn't show).
    void restart();

private:
    using Watched =
        std::tuple<bool, int, std::optional<rig::RigStats>, int, std::optional<QString>, bool, rig::ProfileCurves>;
    static Watched watchedOf(const rig::RigState& state);
    void onPatch(const rig::RigStatePatch& patch);
    void tick();
    bool isCurrent(int generation, int connectionId) const;

    rig::RigFacade& rig_;
    SocialSync& sync_;
    Scheduler& scheduler_;
    std::function<bool()> socialOn_;
    rig::RigFacade::ObserverId observer_;
    Watched watched_;
    int generation_ = 0;
    Scheduler::TimerId timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorpin::socialsync
