/*
 * Runs commands from outside through executeCommand and turns each into {ok: true, result} or {ok:
 * false, error}. After a success it shows a timed notice naming the source and asks every active
 * side to publish the new state at once. refresh() keeps each side's running state equal to Social
 * being on and its switch being on; it runs on every switch write, on setSocialOn, on setCloudSide
 * and on destruction. Notices share one scheduler timer, and the sink hears each new text and each
 * change back to empty.
 */
#include "automation/AutomationRunner.h"

#include "automation/AutomationSwitches.h"
#include "automation/CommandRefusal.h"
#include "automation/CommandSet.h"
#include "social/SocialStorage.h"

#include <QDebug>

namespace vorpin::automation {
namespace {

QJsonObject failure(const QString& text) {
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
}

} // namespace

// The sides call back into this runner through wrapper_, and the local side reads the current
// snapshot from context_.
AutomationRunner::AutomationRunner(AutomationContext context, AutomationSwitches& switches, LocalHost& localHost,
                                   KeyValueStore& store, CredentialStore& credentials, Scheduler& scheduler)
    : context_(std::move(context)), switches_(switches), store_(store), credentials_(credentials),
      scheduler_(scheduler), local_(localHost, store, scheduler, [this] { return context_.snapshot(); }),
      wrapper_([this](QString action, QJsonValue args, QString source) {
          return runCommand(std::move(action), std::move(args), std::move(source));
      }) {
    switches_.subscribe([this] { refresh(); });
}

AutomationRunner::~AutomationRunner() {
    // With Social off, refresh stops the local side and any cloud side, clearing the notice.
    socialOn_ = false;
    refresh();
}

QCoro::Task<QJsonObject> AutomationRunner::runCommand(QString action, QJsonValue args, QString source) {
    QJsonObject result;
    std::optional<QString> refused; // answered after the handlers: no co_return inside a catch
    try {
        // A CommandRefusal's text goes to the caller as it is; any other exception is logged and
        // the caller gets a generic message.
        result = co_await executeCommand(action, args, context_);
    } catch (const CommandRefusal& refusal) {
        refused = refusal.text();
    } catch (const std::exception& error) {
        qWarning().noquote() << "remote command failed:" << error.what();
        refused = QStringLiteral("The app hit an error running that.");
    }
    if (refused)
        co_return failure(*refused);
    // An empty source reads "Remote"; a key named "Desk" gives a notice starting "Desk ". Args
    // that are not an object are described as an empty object.
    const QString name = source.isEmpty() ? QStringLiteral("Remote") : source;
    showNotice(name + u' ' + describeCommand(action, args.isObject() ? args : QJsonValue(QJsonObject{})));
    // The state after the command goes out now instead of waiting for the next periodic publish.
    if (cloudActive())
        cloud_->publishNow();
    if (localActive())
        local_.publishNow();
    co_return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("result"), result}};
}

QCoro::Task<> AutomationRunner::reevaluateSocial() {
    setSocialOn(co_await social::isSocialOn(store_, credentials_));
}

void AutomationRunner::setSocialOn(bool on) {
    socialOn_ = on;
    refresh();
}

void AutomationRunner::setCloudSide(RunnerSide* cloud) {
    // The old cloud side is stopped before it is replaced; passing null only stops and detaches
    // it.
    if (cloud_)
        setSide(*cloud_, false);
    cloud_ = cloud;
    refresh();
}

// The local side before the cloud side when both start together.
void AutomationRunner::refresh() {
    // The switches are read from the store on every call, so a side turns on only while Social is
    // on and its switch holds "1".
    setSide(local_, socialOn_ && switches_.readLocalEnabled());
    if (cloud_)
        setSide(*cloud_, socialOn_ && switches_.readCloudEnabled());
}

void AutomationRunner::setSide(RunnerSide& side, bool on) {
    // Calls that change nothing start or stop nothing, so refresh can run as often as it likes.
    if (on == side.active())
        return;
    if (on) {
        side.start(wrapper_);
        return;
    }
    side.stop();
    clearNotice();
}

void AutomationRunner::showNotice(const QString& text) {
    // Each new notice restarts the timer, so the notice clears 4000 ms after the latest command,
    // not the first.
    if (noticeTimer_)
        scheduler_.cancel(*noticeTimer_);
    notice_ = text;
    noticeTimer_ = scheduler_.callAfter(NOTICE_MS, [this] {
        // The id is dropped first so that clearNotice does not cancel the timer that is running
        // now.
        noticeTimer_.reset();
        clearNotice();
    });
    if (noticeSink_)
        noticeSink_(notice_);
}

void AutomationRunner::clearNotice() {
    if (noticeTimer_)
        scheduler_.cancel(*noticeTimer_);
    noticeTimer_.reset();
    // The sink hears the change to empty only when a notice was showing.
    if (!notice_)
        return;
    notice_.reset();
    if (noticeSink_)
        noticeSink_(notice_);
}

} // namespace vorpin::automation
