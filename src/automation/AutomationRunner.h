#pragma once

#include "automation/CommandExecutor.h"
#include "automation/LocalSide.h"
#include "runtime/Scheduler.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace vorpin {
class CredentialStore;
class KeyValueStore;
} // namespace vorpin

namespace vorpin::automation {

class AutomationSwitches;
class LocalHost;

// Runs commands from outside (local scripts, later the cloud queue) through the executor,
// shows what each did as a short notice, and keeps each side running exactly while its switch
// and Social are on. Lives on the GUI thread.
class AutomationRunner {
public:
    static constexpr qint64 NOTICE_MS = 4000;
    using NoticeSink = std::function<void(const std::optional<QString>& text)>;

    AutomationRunner(AutomationContext context, AutomationSwitches& switches, LocalHost& localHost,
                     KeyValueStore& store, CredentialStore& credentials, Scheduler& scheduler);
    ~AutomationRunner();
    AutomationRunner(const AutomationRunner&) = delete;
    AutomationRunner& operator=(const AutomationRunner&) = delete;

    // The command wrapper: a CommandOutcome, {ok: true, result} or {ok: false, error}.
    QCoro::Task<QJsonObject> runCommand(QString action, QJsonValue args, QString source);

    // Evaluates whether Social is on (at start, and whenever the shell asks again) and starts
    // or stops the sides accordingly.
    QCoro::Task<> reevaluateSocial();
    void setSocialOn(bool on);
    // The cloud side, once there is one; it starts after the local side.
    void setCloudSide(RunnerSide* cloud);

    bool localActive() const { return local_.active(); }
    bool cloudActive() const { return cloud_ && cloud_->active(); }
    const std::optional<QString>& notice() const { return notice_; }
    void setNoticeSink(NoticeSink sink) { noticeSink_ = std::move(sink); }

private:
    void refresh();
    void setSide(RunnerSide& side, bool on);
    void showNotice(const QString& text);
    void clearNotice();

    AutomationContext context_;
    AutomationSwitches& switches_;
    KeyValueStore& store_;
    CredentialStore& credentials_;
    Scheduler& scheduler_;
    LocalSide local_;
    RunnerSide* cloud_ = nullptr;
    bool socialOn_ = false;
    CommandWrapper wrapper_;

    std::optional<QString> notice_;
    std::optional<Scheduler::TimerId> noticeTimer_;
    NoticeSink noticeSink_;
};

} // namespace vorpin::automation
