/*
 * Implements the cloud remote's calls on a RemoteBackend. Procedure calls go through call, which
 * throws a RemoteError on any backend error. Table reads go through rowsOf, which also rejects
 * answers that are not arrays. The usage read counts a missing session or a missing table as zero.
 * listen hands subscription and polling to a CommandIntake, which the returned stop function keeps
 * alive.
 */
#include "social/RemoteService.h"

#include "social/ApiKey.h"
#include "social/CommandIntake.h"
#include "social/ErrorDisplay.h"

#include <QDateTime>

namespace vorpin::social {
namespace {

// The usage table may be missing on a backend that has no cloud remote yet.
bool isMissingTable(const BackendError& error) {
    return error.code == QStringLiteral("PGRST205") || error.code == QStringLiteral("42P01");
}

// A null body means no rows and gives an empty array. An object or scalar body raises an
// unreadable-answer error carrying the response status.
QJsonArray rowsOf(const BackendResponse& answer) {
    if (answer.error)
        throw RemoteError(*answer.error);
    if (answer.data.isNull())
        return {};
    if (!answer.data.isArray())
        throw RemoteError(unreadableAnswer(answer.status));
    return answer.data.toArray();
}

// Counts arrive as numbers or as numeric text; anything else counts as 0.
int wholeNumber(const QJsonValue& value) {
    // Doubles are truncated, so 3.9 gives 3. Text like "12" parses, while "12.5", "" or a boolean
    // give 0.
    if (value.isDouble())
        return static_cast<int>(value.toDouble());
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? number : 0;
}

} // namespace

RemoteError::RemoteError(BackendError error)
    : std::runtime_error(errorDisplayText(error).toStdString()), error_(std::move(error)) {}

RemoteService::RemoteService(RemoteBackend& backend, Scheduler& scheduler) : backend_(backend), scheduler_(scheduler) {}

QString RemoteService::apiBase() const {
    QString url = backend_.backendUrl();
    // Only one trailing slash is dropped, so an origin ending in two slashes keeps one.
    if (url.endsWith(u'/'))
        url.chop(1);
    return url + QStringLiteral("/functions/v1/rig-api");
}

// Callers name the arguments first: g++ 12 destroys temporaries of a co_await expression twice.
QCoro::Task<BackendResponse> RemoteService::call(QString procedure, QJsonObject params) {
    BackendResponse answer = co_await backend_.rpc(procedure, params);
    if (answer.error)
        throw RemoteError(*answer.error);
    co_return answer;
}

QCoro::Task<CreatedKey> RemoteService::createKey(QString name, QString scope) {
    // Only the hash and hint of the new key go to the backend. The plain key leaves this method
    // once, in CreatedKey.
    const ApiKey made = makeApiKey();
    const QString procedure = QStringLiteral("remote_create_key");
    const QJsonObject params{{QStringLiteral("p_name"), name.trimmed()},
                             {QStringLiteral("p_scope"), scope},
                             {QStringLiteral("p_hash"), made.hash},
                             {QStringLiteral("p_hint"), made.hint}};
    const BackendResponse answer = co_await call(procedure, params);
    // The procedure's answer is read as the new key's id.
    co_return CreatedKey{commandIdText(answer.data), made.key};
}

QCoro::Task<QJsonArray> RemoteService::listKeys() {
    const BackendResponse answer = co_await backend_.activeKeys();
    co_return rowsOf(answer);
}

QCoro::Task<> RemoteService::revokeKey(QString id) {
    const QString procedure = QStringLiteral("remote_revoke_key");
    const QJsonObject params{{QStringLiteral("p_id"), id}};
    co_await call(procedure, params);
}

QCoro::Task<QJsonArray> RemoteService::listActivity(int limit) {
    const BackendResponse answer = co_await backend_.recentCommands(limit);
    co_return rowsOf(answer);
}

QCoro::Task<> RemoteService::publishState(bool enabled, QJsonObject state) {
    const QString procedure = QStringLiteral("remote_publish_state");
    const QJsonObject params{{QStringLiteral("p_enabled"), enabled}, {QStringLiteral("p_state"), state}};
    co_await call(procedure, params);
}

QCoro::Task<QString> RemoteService::myChannel() {
    const QString procedure = QStringLiteral("my_channel");
    const QJsonObject none;
    const BackendResponse answer = co_await call(procedure, none);
    // Any answer that is not a string gives an empty string.
    co_return answer.data.isString() ? answer.data.toString() : QString();
}

QCoro::Task<int> RemoteService::remoteUsageToday() {
    const auto userId = co_await backend_.sessionUserId();
    if (!userId)
        co_return 0;
    // The day comes from the scheduler's UTC clock in ISO form (YYYY-MM-DD), so tests on virtual
    // time decide which day is read.
    const QString today = scheduler_.utcDateTime().date().toString(Qt::ISODate);
    const BackendResponse answer = co_await backend_.usage(*userId, today);
    // Only a missing-table error is forgiven; every other error is raised below.
    if (answer.error && isMissingTable(*answer.error))
        co_return 0;
    if (answer.error)
        throw RemoteError(*answer.error);
    // An answer that is not an object, such as a day with no row, counts as 0 calls.
    co_return answer.data.isObject() ? wholeNumber(answer.data.toObject().value(QStringLiteral("calls"))) : 0;
}

QCoro::Task<RemoteService::Stop> RemoteService::listen(QString userId, Handler handler) {
    // The returned function captures the shared intake and keeps it alive after this coroutine
    // ends. start is awaited before the function is handed out.
    auto intake = std::make_shared<CommandIntake>(backend_, scheduler_, std::move(userId), std::move(handler));
    co_await intake->start();
    co_return [intake] { intake->stop(); };
}

} // namespace vorpin::social
