// The fake's calls, compiled once rather than in every test that includes it.
#include "FakeAccountBackend.h"

namespace vorpin::test {

// Reads the stored credential without enter(), so it is neither recorded in calls nor delayed nor
// open to injected failure. A read error counts as no session.
QCoro::Task<bool> FakeAccountBackend::hasStoredSession() {
    const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
    co_return session.isOk() && session.value().has_value();
}

// Steps run in order: record and wait, injected failure, duplicate email, then creation. A
// duplicate fails before anything is stored.
QCoro::Task<social::Answer<social::AuthAnswer>> FakeAccountBackend::signUp(QString email, QString password) {
    co_await enter("signUp");
    if (auto e = failure("signUp"))
        co_return social::Answer<social::AuthAnswer>::fail(*e);
    if (accounts.contains(email))
        co_return social::Answer<social::AuthAnswer>::fail(error("User already registered", "user_already_exists"));
    // Ids count from the number of accounts: the first account is "user-1", the second "user-2".
    const QString id = QStringLiteral("user-%1").arg(accounts.size() + 1);
    accounts.insert(email, {password, id});
    // With signUpWithoutSession set, the account exists but no credential is written, and the
    // answer's second field is false.
    if (signUpWithoutSession)
        co_return social::Answer<social::AuthAnswer>::ok({id, false});
    co_await startSession(id);
    co_return social::Answer<social::AuthAnswer>::ok({id, true});
}

// An unknown email and a wrong password give the same invalid_credentials error; on success the
// credential is written before the answer returns.
QCoro::Task<social::Answer<social::AuthAnswer>> FakeAccountBackend::signIn(QString email, QString password) {
    co_await enter("signIn");
    if (auto e = failure("signIn"))
        co_return social::Answer<social::AuthAnswer>::fail(*e);
    const auto found = accounts.constFind(email);
    if (found == accounts.constEnd() || found->password != password)
        co_return social::Answer<social::AuthAnswer>::fail(error("Invalid login credentials", "invalid_credentials"));
    co_await startSession(found->userId);
    co_return social::Answer<social::AuthAnswer>::ok({found->userId, true});
}

// The stored credential is the user id itself, as written by startSession. An injected failure
// reads as no user rather than as an error.
QCoro::Task<std::optional<QString>> FakeAccountBackend::currentUserId() {
    co_await enter("currentUser");
    if (failure("currentUser"))
        co_return std::nullopt;
    const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
    if (!session.isOk() || !session.value())
        co_return std::nullopt;
    co_return *session.value();
}

// Same read as currentUserId without enter(): not recorded in calls, no latency, no injected
// failure.
QCoro::Task<std::optional<QString>> FakeAccountBackend::sessionUserId() {
    const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
    if (!session.isOk() || !session.value())
        co_return std::nullopt;
    co_return *session.value();
}

// The credential is removed only when no failure is injected; accounts, profiles and other data
// stay.
QCoro::Task<social::Answer<social::Done>> FakeAccountBackend::signOutThisDevice() {
    co_await enter("signOut");
    if (auto e = failure("signOut"))
        co_return social::Answer<social::Done>::fail(*e);
    co_await credentials_.remove(social::SESSION_STORAGE_KEY);
    co_return social::Answer<social::Done>::ok({});
}

// Records its name directly, with no latency and no failure injection, and always removes the
// credential.
QCoro::Task<> FakeAccountBackend::forgetSession() {
    calls << QStringLiteral("forgetSession");
    co_await credentials_.remove(social::SESSION_STORAGE_KEY);
}

// A missing profile is a successful empty answer, not an error; a found one returns a row holding
// only the id.
QCoro::Task<social::Answer<std::optional<QJsonObject>>> FakeAccountBackend::findProfileId(QString userId) {
    co_await enter("findProfileId");
    if (auto e = failure("findProfileId"))
        co_return social::Answer<std::optional<QJsonObject>>::fail(*e);
    if (!profiles.contains(userId))
        co_return social::Answer<std::optional<QJsonObject>>::ok(std::nullopt);
    QJsonObject row;
    row.insert(QStringLiteral("id"), userId);
    co_return social::Answer<std::optional<QJsonObject>>::ok(row);
}

// A second insert for the same user fails with code 23505 and leaves the row untouched.
QCoro::Task<social::Answer<social::Done>> FakeAccountBackend::insertProfile(QString userId) {
    co_await enter("insertProfile");
    if (auto e = failure("insertProfile"))
        co_return social::Answer<social::Done>::fail(*e);
    if (profiles.contains(userId))
        co_return social::Answer<social::Done>::fail(error("duplicate key value", "23505"));
    // anon_number is 1000 plus the profile count before this insert: the first profile gets 1000,
    // the second 1001.
    profiles.insert(userId, QJsonObject{{QStringLiteral("id"), userId},
                                        {QStringLiteral("anon_number"), 1000 + profiles.size()},
                                        {QStringLiteral("display_name"), QJsonValue::Null},
                                        {QStringLiteral("show_on_global"), true},
                                        {QStringLiteral("publish_profiles"), true},
                                        {QStringLiteral("show_device_names"), false},
                                        {QStringLiteral("show_profile_names"), true},
                                        {QStringLiteral("sync_app_settings"), false}});
    co_return social::Answer<social::Done>::ok({});
}

// A missing profile fails with PGRST116 instead of returning an empty row.
QCoro::Task<social::Answer<QJsonObject>> FakeAccountBackend::readProfile(QString userId) {
    co_await enter("readProfile");
    if (auto e = failure("readProfile"))
        co_return social::Answer<QJsonObject>::fail(*e);
    if (!profiles.contains(userId))
        co_return social::Answer<QJsonObject>::fail(
            error("Cannot coerce the result to a single JSON object", "PGRST116"));
    co_return social::Answer<QJsonObject>::ok(profiles.value(userId));
}

// Given columns overwrite the row's existing fields; for an unknown user value() gives an empty
// object, so a row with just these columns is created.
QCoro::Task<social::Answer<social::Done>> FakeAccountBackend::updateProfile(QString userId, QJsonObject columns) {
    co_await enter("updateProfile");
    if (auto e = failure("updateProfile"))
        co_return social::Answer<social::Done>::fail(*e);
    QJsonObject row = profiles.value(userId);
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row.insert(it.key(), it.value());
    profiles.insert(userId, row);
    // lastUpdate keeps only the most recent call's columns for assertions.
    lastUpdate = columns;
    co_return social::Answer<social::Done>::ok({});
}

// The same code is returned whoever is signed in.
QCoro::Task<social::Answer<QJsonValue>> FakeAccountBackend::myFriendCode() {
    co_await enter("myFriendCode");
    if (auto e = failure("myFriendCode"))
        co_return social::Answer<QJsonValue>::fail(*e);
    co_return social::Answer<QJsonValue>::ok(QStringLiteral("FRND2345"));
}

// The user comes from the stored credential; with a read error or no session the id is empty and
// the removals find nothing. The credential itself is left in place.
QCoro::Task<social::Answer<social::Done>> FakeAccountBackend::deleteMyAccount() {
    co_await enter("deleteMyAccount");
    if (auto e = failure("deleteMyAccount"))
        co_return social::Answer<social::Done>::fail(*e);
    const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
    const QString id = session.isOk() ? session.value().value_or(QString()) : QString();
    profiles.remove(id);
    nameRequests.remove(id);
    appSettings.remove(id);
    for (auto it = accounts.begin(); it != accounts.end();)
        it = it->userId == id ? accounts.erase(it) : std::next(it);
    co_return social::Answer<social::Done>::ok({});
}

QCoro::Task<social::Answer<social::Done>> FakeAccountBackend::deleteAppSettings(QString userId) {
    co_await enter("deleteAppSettings");
    if (auto e = failure("deleteAppSettings"))
        co_return social::Answer<social::Done>::fail(*e);
    appSettings.remove(userId);
    co_return social::Answer<social::Done>::ok({});
}

// With dropNameRequests set, a stored request reads as none while staying stored.
QCoro::Task<social::Answer<std::optional<QJsonObject>>> FakeAccountBackend::readNameRequest(QString userId) {
    co_await enter("readNameRequest");
    if (auto e = failure("readNameRequest"))
        co_return social::Answer<std::optional<QJsonObject>>::fail(*e);
    if (!nameRequests.contains(userId) || dropNameRequests)
        co_return social::Answer<std::optional<QJsonObject>>::ok(std::nullopt);
    co_return social::Answer<std::optional<QJsonObject>>::ok(nameRequests.value(userId));
}

// Any earlier request for the user is replaced by a pending one with a null reason.
QCoro::Task<social::Answer<social::Done>> FakeAccountBackend::upsertNameRequest(QString userId, QString name) {
    co_await enter("upsertNameRequest");
    if (auto e = failure("upsertNameRequest"))
        co_return social::Answer<social::Done>::fail(*e);
    nameRequests.insert(userId, QJsonObject{{QStringLiteral("requested_name"), name},
                                            {QStringLiteral("status"), QStringLiteral("pending")},
                                            {QStringLiteral("reject_reason"), QJsonValue::Null}});
    co_return social::Answer<social::Done>::ok({});
}

// The name is recorded before the wait, so a call still waiting on latencyMs already shows in
// calls.
QCoro::Task<> FakeAccountBackend::enter(const char* name) {
    calls << QString::fromLatin1(name);
    co_await clock_.sleep(latencyMs);
}

// Only the user id is stored under the session key; currentUserId and sessionUserId return it as
// is.
QCoro::Task<> FakeAccountBackend::startSession(QString userId) {
    co_await credentials_.write(social::SESSION_STORAGE_KEY, userId);
}
} // namespace vorpin::test
