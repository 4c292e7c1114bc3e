#pragma once

#include "automation/RigStateSnapshot.h"
#include "automation/RunnerSide.h"
#include "runtime/Scheduler.h"
#include "social/RemoteService.h"

#include <memory>
#include <optional>

namespace vorpin::automation {

// The change key of a snapshot: what readers care about, with the temperature rounded to an
// even number so that the rig's one-degree wobble publishes nothing. Battery, charging and the
// countdown are left out.
QString publishChangeKey(const RigStateSnapshot& snapshot);

// The runner's cloud side: takes the queued commands of the signed-in user through the
// command wrapper (source: the key's name), publishes the rig state for the remote API and
// broadcasts it on the user's channel. Publishes are sent one at a time, the newest waiting,
// so that the disabled state sent on stop is the last one the backend sees.
class CloudSide final : public RunnerSide {
public:
    static constexpr qint64 PUBLISH_EVERY_MS = 1000;
    // Published at least this often, changed or not.
    static constexpr qint64 KEEP_ALIVE_MS = 20000;
    using SnapshotSource = std::function<RigStateSnapshot()>;

    CloudSide(social::RemoteService& remote, Scheduler& scheduler, SnapshotSource snapshot);
    ~CloudSide() override;
    CloudSide(const CloudSide&) = delete;
    CloudSide& operator=(const CloudSide&) = delete;

    void start(CommandWrapper wrapper) override;
    void stop() override;
    bool active() const override { return active_; }
    void publishNow() override;

private:
    struct Publish {
        bool enabled;
        QJsonObject state;
    };
    QCoro::Task<> startSteps(std::uint64_t run);
    QCoro::Task<> openChannel(std::uint64_t run);
    QCoro::Task<QJsonObject> runCommand(QJsonObject command);
    bool current(std::uint64_t run) const { return active_ && run == run_; }
    void publish(bool forced);
    void schedulePublish();
    void send(Publish publish);
    QCoro::Task<> drainPublishes();

    social::RemoteService& remote_;
    Scheduler& scheduler_;
    SnapshotSource snapshot_;
    CommandWrapper wrapper_;
    bool active_ = false;
    std::uint64_t run_ = 0; // each start is a new run; steps of an older one stop
    std::optional<Scheduler::TimerId> timer_;
    social::RemoteService::Stop stopListening_;
    std::shared_ptr<social::BroadcastChannel> channel_;
    std::optional<QString> lastKey_;
    qint64 lastPublishMs_ = 0;
    std::optional<Publish> waiting_;
    bool sending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorpin::automation
