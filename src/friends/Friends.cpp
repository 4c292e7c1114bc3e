/*
 * Reads the backend's JSON rows into typed friend lists and rig records, and wraps each backend
 * procedure call in the Friends class. Every call names its procedure and parameters as locals,
 * awaits backend_.call, and turns an error into a failed Result or Status carrying
 * errorDisplayText. Rig rows pass through deviceOf, which trims and cuts texts, tidies profile
 * names and decodes the share code.
 */
#include "friends/Friends.h"

#include "social/ErrorDisplay.h"
#include "social/FriendsBackend.h"
#include "social/JsonFields.h"
#include "social/Leaderboard.h"
#include "social/SocialDevices.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace vorpin::friends {
namespace {

using social::numberOf;
using social::textOf;

const QString UNREADABLE_CODE = QStringLiteral("Unreadable code");

// Non-text values go through textOf first, and the result is cut to SHOWN_NAME_MAX code points.
QString shownName(const QJsonValue& value) {
    return social::cutToCodePoints(textOf(value), social::SHOWN_NAME_MAX);
}

// Only called after the caller has seen answer.error set, since it dereferences it.
template <class T> Result<T> failed(const social::Answer<QJsonValue>& answer) {
    return Result<T>::fail(social::errorDisplayText(*answer.error));
}

Status statusOf(const social::Answer<QJsonValue>& answer) {
    return answer.error ? Status::fail(social::errorDisplayText(*answer.error)) : Status::ok();
}

FriendDevice deviceOf(const QJsonObject& row) {
    FriendDevice d;
    d.ownerId = textOf(row.value(QLatin1String("owner_id")));
    d.ownerName = shownName(row.value(QLatin1String("owner_name")));
    d.deviceId = textOf(row.value(QLatin1String("device_id")));
    d.deviceType = textOf(row.value(QLatin1String("device_type")));
    // A blank or whitespace-only nickname leaves the optional empty, so the view falls back to the
    // model label.
    const QString nickname = textOf(row.value(QLatin1String("nickname"))).trimmed();
    if (!nickname.isEmpty())
        d.nickname = social::cutToCodePoints(nickname, social::NICKNAME_MAX);
    d.updatedAt = textOf(row.value(QLatin1String("updated_at")));
    d.totalCycles = numberOf(row.value(QLatin1String("total_cycles")));
    d.totalSeconds = numberOf(row.value(QLatin1String("total_seconds")));
    // Profile names are set only when the field is an array. Each name goes through
    // applyProfileNameRules, and one that ends up empty becomes unnamed.
    const QJsonValue names = row.value(QLatin1String("profile_names"));
    if (names.isArray()) {
        ProfileNameList list = normalizeProfileNames(names);
        for (auto& name : list)
            if (name && (name = applyProfileNameRules(*name))->isEmpty())
                name.reset();
        d.profileNames = list;
    }
    auto decoded = profiles::decodeShareCode(textOf(row.value(QLatin1String("share_code"))));
    if (decoded)
        d.profiles = std::move(decoded).value();
    else
        d.decodeError = decoded.error().isEmpty() ? UNREADABLE_CODE : decoded.error();
    return d;
}

} // namespace

FriendLists friendListsFromJson(const QJsonValue& rows) {
    FriendLists lists;
    // A value that is not an array reads as empty, giving three empty lists.
    for (const QJsonValue& value : rows.toArray()) {
        const QJsonObject row = value.toObject();
        const QString status = textOf(row.value(QLatin1String("status")));
        const QString direction = textOf(row.value(QLatin1String("direction")));
        const FriendEntry entry{textOf(row.value(QLatin1String("other_id"))),
                                shownName(row.value(QLatin1String("name")))};
        // A row without an other_id, including a value that is not an object, is skipped.
        if (entry.id.isEmpty())
            continue;
        // Only these three status and direction pairs are kept; any other row is dropped.
        if (status == QLatin1String("accepted") && direction == QLatin1String("outgoing"))
            lists.friends << entry;
        else if (status == QLatin1String("pending") && direction == QLatin1String("incoming"))
            lists.incoming << entry;
        else if (status == QLatin1String("pending") && direction == QLatin1String("outgoing"))
            lists.outgoing << entry;
    }
    return lists;
}

QList<FriendDevice> friendDevicesFromJson(const QJsonValue& rows) {
    QList<FriendDevice> devices;
    for (const QJsonValue& row : rows.toArray())
        if (row.isObject())
            devices << deviceOf(row.toObject());
    return devices;
}

QString normalizeFriendCode(const QString& text) {
    return text.trimmed().toUpper();
}

bool isFriendCodeShape(const QString& code) {
    // Expects normalized input: the symbols are capitals, so a lowercase letter fails, and so does
    // any code not exactly 8 long.
    if (code.size() != FRIEND_CODE_LENGTH)
        return false;
    const QLatin1String symbols(FRIEND_CODE_SYMBOLS);
    return std::all_of(code.cbegin(), code.cend(), [&](QChar c) { return symbols.contains(c); });
}

QCoro::Task<Result<FriendLists>> Friends::listFriends() {
    // Arguments are named before each co_await: g++ 12 destroys temporaries made inside a co_await
    // expression twice.
    const QString procedure = QStringLiteral("list_friends");
    const QJsonObject none;
    const auto answer = co_await backend_.call(procedure, none);
    if (answer.error)
        co_return failed<FriendLists>(answer);
    co_return Result<FriendLists>::ok(friendListsFromJson(*answer.data));
}

// A code that can't be one is refused here: it would count against the backend's limit of
// codes that match nobody.
QCoro::Task<Result<FriendRequestAnswer>> Friends::requestFriend(QString code) {
    const QString sent = normalizeFriendCode(code);
    if (!isFriendCodeShape(sent))
        co_return Result<FriendRequestAnswer>::fail(BAD_CODE_TEXT);
    const QJsonObject params{{QStringLiteral("p_code"), sent}};
    const QString procedure = QStringLiteral("request_friend");
    const auto answer = co_await backend_.call(procedure, params);
    if (answer.error)
        co_return failed<FriendRequestAnswer>(answer);
    const QJsonArray rows = answer.data->toArray();
    // An empty answer leaves every field blank: id empty, name "Added", not accepted.
    const QJsonObject first = rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    const QString name = shownName(first.value(QLatin1String("name")));
    co_return Result<FriendRequestAnswer>::ok(
        {textOf(first.value(QLatin1String("other_id"))), name.isEmpty() ? QStringLiteral("Added") : name,
         textOf(first.value(QLatin1String("status"))) == QLatin1String("accepted")});
}

QCoro::Task<Status> Friends::acceptFriend(QString userId) {
    const QJsonObject params{{QStringLiteral("p_requester"), userId}};
    const QString procedure = QStringLiteral("accept_friend");
    const auto answer = co_await backend_.call(procedure, params);
    co_return statusOf(answer);
}

QCoro::Task<Status> Friends::removeFriend(QString userId) {
    const QJsonObject params{{QStringLiteral("p_other"), userId}};
    const QString procedure = QStringLiteral("unfriend");
    const auto answer = co_await backend_.call(procedure, params);
    co_return statusOf(answer);
}

QCoro::Task<Result<QList<FriendDevice>>> Friends::listFriendDevices() {
    const QString procedure = QStringLiteral("list_friend_devices");
    const QJsonObject none;
    // Returns the devices of every friend; FriendRigsView keeps only the owner it shows.
    const auto answer = co_await backend_.call(procedure, none);
    if (answer.error)
        co_return failed<QList<FriendDevice>>(answer);
    co_return Result<QList<FriendDevice>>::ok(friendDevicesFromJson(*answer.data));
}

} // namespace vorpin::friends
