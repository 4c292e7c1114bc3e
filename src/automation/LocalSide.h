#pragma once

#include "automation/RigStateSnapshot.h"
#include "automation/RunnerSide.h"
#include "runtime/Scheduler.h"

#include <optional>

namespace vorpin {
class KeyValueStore;
}

namespace vorpin::automation {

class LocalHost;

// The runner's side of the local control server: configures the token, answers the forwarded
// commands through the command wrapper (source "Local"), and publishes the rig state at once,
// every 250 ms while on, and (off, empty) when it stops.
class LocalSide final : public RunnerSide {
public:
    static constexpr qint64 PUBLISH_EVERY_MS = 250;
    using SnapshotSource = std::function<RigStateSnapshot()>;

    LocalSide(LocalHost& host, KeyValueStore& store, Scheduler& scheduler, SnapshotSource snapshot);
    ~LocalSide() override;

    void start(CommandWrapper wrapper) override;
    void stop() override;
    bool active() const override { return active_; }
    void publishNow() override;

private:
    void publishLocalState(bool enabled, const QJsonObject& state);
    void schedulePublish();
    QCoro::Task<> answer(QString id, QString action, QJsonValue args);

    LocalHost& host_;
    KeyValueStore& store_;
    Scheduler& scheduler_;
    SnapshotSource snapshot_;
    CommandWrapper wrapper_;
    bool active_ = false;
    std::optional<Scheduler::TimerId> timer_;
};

} // namespace vorpin::automation
