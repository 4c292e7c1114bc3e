/*
 * Keeps the Friends tab's state: the three lists fetched through Friends, the add-by-code field,
 * and a countdown that holds off repeated refreshes. load fills the lists when the screen opens.
 * refresh runs reload through the busy line, and a successful reload starts the countdown. send,
 * accept and remove call the backend through the busy line, restart the countdown at zero and then
 * refresh. load, reload, send, accept and remove copy alive_ before awaiting and stop if the
 * destructor cleared it. Every state change calls the changed hook so the screen reads toJson
 * again.
 */
#include "friends/FriendsTab.h"

#include "runtime/Spawn.h"
#include "social/BusyLine.h"

#include <QJsonArray>

#include <algorithm>

namespace vorpin::friends {
namespace {

// canAdd accepts this word despite the length check, but only while halloween_ is set, and add
// never sends it to the backend.
const QString SPOOKY = QStringLiteral("SPOOKY");

// Each entry becomes {id, name} in list order; an empty list gives an empty array, not null.
QJsonArray entriesJson(const QList<FriendEntry>& entries) {
    QJsonArray out;
    for (const FriendEntry& e : entries)
        out.append(QJsonObject{{QStringLiteral("id"), e.id}, {QStringLiteral("name"), e.name}});
    return out;
}

bool contains(const QList<FriendEntry>& entries, const QString& id) {
    return std::any_of(entries.cbegin(), entries.cend(), [&](const FriendEntry& e) { return e.id == id; });
}

// The list under its heading, or null when it is empty.
QJsonValue namedList(const char* title, const QList<FriendEntry>& entries) {
    // For example, two incoming entries give the heading "Requests (2)".
    if (entries.isEmpty())
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("heading"), QStringLiteral("%1 (%2)").arg(QLatin1String(title)).arg(entries.size())},
        {QStringLiteral("rows"), entriesJson(entries)}};
}

} // namespace

// Both timers call changed() from their callbacks, so the countdown label and the copy label are
// drawn again.
FriendsTab::FriendsTab(Friends& friends, Scheduler& scheduler, Hooks hooks)
    : friends_(friends), hooks_(std::move(hooks)), wait_(scheduler, [this] { changed(); }),
      copied_(scheduler, social::COPIED_FEEDBACK_MS, [this] { changed(); }) {}

// Coroutines suspended in load, reload, send, accept or remove hold their own copy of this flag
// and return on resume without touching members.
FriendsTab::~FriendsTab() {
    *alive_ = false;
}

QCoro::Task<Status> FriendsTab::load() {
    const auto alive = alive_;
    // Clearing loaded_ makes toJson show the loading text and badge() return null until the list
    // arrives.
    loaded_ = false;
    codeInput_.clear();
    changed();
    auto listed = co_await friends_.listFriends();
    // A tab destroyed mid-request reports ok, so the screen shows no error for it.
    if (!*alive)
        co_return Status::ok();
    // loaded_ turns true even on failure: the loading text goes away and the lists keep whatever
    // they held before.
    loaded_ = true;
    if (listed)
        lists_ = std::move(listed).value();
    changed();
    co_return listed ? Status::ok() : Status::fail(listed.error());
}

// A successful reload starts the wait before the next one; the lists keep their last content
// when it fails.
QCoro::Task<Status> FriendsTab::reload() {
    const auto alive = alive_;
    // While true, refresh() does nothing, and refreshJson shows "…" with the button disabled.
    reloading_ = true;
    changed();
    auto listed = co_await friends_.listFriends();
    if (!*alive)
        co_return Status::ok();
    reloading_ = false;
    if (listed) {
        lists_ = std::move(listed).value();
        loaded_ = true;
        // Only a success starts the FRIENDS_WAIT_SECONDS countdown, so after a failure the user
        // can retry at once.
        wait_.start(FRIENDS_WAIT_SECONDS);
    }
    changed();
    co_return listed ? Status::ok() : Status::fail(listed.error());
}

QCoro::Task<> FriendsTab::refresh() {
    // Refresh is dropped during a reload or while the countdown runs, which is why send, accept
    // and remove first call wait_.start(0).
    if (reloading_ || wait_.running())
        co_return;
    std::function<QCoro::Task<Status>()> again = [this] { return reload(); };
    co_await hooks_.busy().run(again);
}

// A failed operation leaves the lists as they are, with no refresh.
QCoro::Task<> FriendsTab::afterAction(bool done) {
    if (done)
        co_await refresh();
}

QString FriendsTab::setCodeInput(const QString& text, bool halloween) {
    // Uppercasing comes before the cut; if FRIEND_CODE_LENGTH is 8, "ab12cd34ef" becomes
    // "AB12CD34". Spaces count here, but canAdd trims them.
    codeInput_ = text.toUpper().left(FRIEND_CODE_LENGTH);
    halloween_ = halloween;
    changed();
    return codeInput_;
}

bool FriendsTab::canAdd() const {
    const QString code = codeInput_.trimmed();
    // Adding is blocked while the busy line is busy, so only one operation runs at a time.
    return !hooks_.busy().busy() && (code.size() == FRIEND_CODE_LENGTH || (halloween_ && code == SPOOKY));
}

FriendsTab::AddOutcome FriendsTab::add() {
    if (!canAdd())
        return AddOutcome::Nothing;
    const QString code = codeInput_.trimmed();
    // The field is cleared before the request starts, so it empties at once for both outcomes.
    codeInput_.clear();
    changed();
    if (halloween_ && code == SPOOKY)
        return AddOutcome::Spooky;
    // spawn starts send without waiting for it; add returns Sent before the backend answers.
    spawn(send(code), QStringLiteral("friend request"));
    return AddOutcome::Sent;
}

// Asking someone who asked you, or a friend, needs other words than a sent request.
QCoro::Task<> FriendsTab::send(QString code) {
    const auto alive = alive_;
    std::function<QCoro::Task<Result<FriendRequestAnswer>>()> request = [this, code] {
        return friends_.requestFriend(code);
    };
    // An empty answer means the request failed; the function ends here with no notice.
    const auto answer = co_await hooks_.busy().run<FriendRequestAnswer>(request);
    if (!*alive || !answer)
        co_return;
    // This is read before refresh replaces lists_, so it tells whether the person was a friend
    // before the request.
    const bool wasFriend = contains(lists_.friends, answer->id);
    wait_.start(0); // the lists changed: the reload must not wait
    co_await refresh();
    if (!*alive)
        co_return;
    // Accepted and already a friend, accepted and newly a friend, and not accepted each get their
    // own notice.
    if (answer->accepted && wasFriend)
        hooks_.notice(QStringLiteral("%1 is already your friend.").arg(answer->name));
    else if (answer->accepted)
        hooks_.notice(QStringLiteral("You and %1 are friends now.").arg(answer->name));
    else
        hooks_.notice(QStringLiteral("Request sent to %1.").arg(answer->name));
}

QCoro::Task<> FriendsTab::accept(QString userId) {
    // Ids no longer in the incoming list are ignored, which covers a stale button.
    if (!contains(lists_.incoming, userId))
        co_return;
    const auto alive = alive_;
    std::function<QCoro::Task<Status>()> op = [this, userId] { return friends_.acceptFriend(userId); };
    const bool done = co_await hooks_.busy().run(op);
    if (!*alive)
        co_return;
    // The countdown is cleared even when the accept failed, but afterAction refreshes only on
    // success.
    wait_.start(0);
    co_await afterAction(done);
}

QCoro::Task<> FriendsTab::remove(QString userId) {
    // The id may be in any of the three lists, so one call serves decline, unfriend and cancel.
    if (!contains(lists_.incoming, userId) && !contains(lists_.friends, userId) && !contains(lists_.outgoing, userId))
        co_return;
    const auto alive = alive_;
    std::function<QCoro::Task<Status>()> op = [this, userId] { return friends_.removeFriend(userId); };
    const bool done = co_await hooks_.busy().run(op);
    if (!*alive)
        co_return;
    wait_.start(0);
    co_await afterAction(done);
}

bool FriendsTab::isFriend(const QString& userId) const {
    return contains(lists_.friends, userId);
}

void FriendsTab::openRigs(const QString& userId) {
    const auto found = std::find_if(lists_.friends.cbegin(), lists_.friends.cend(),
                                    [&](const FriendEntry& e) { return e.id == userId; });
    // Only friends can have their rigs opened, and not while the busy line is busy.
    if (found != lists_.friends.cend() && !hooks_.busy().busy())
        hooks_.openRigs(*found);
}

void FriendsTab::copyCode() {
    const QString code = hooks_.friendCode();
    // Nothing is copied when there is no code yet.
    if (!code.isEmpty())
        social::copyWithFeedback(hooks_.copyText, code, copied_, hooks_.busy(),
                                 QStringLiteral("Couldn't copy. Select it and copy by hand."));
}

QJsonValue FriendsTab::badge() const {
    // For example, three incoming requests give {count: 3, label: "3 friend requests"}; before the
    // first load this is null.
    if (!loaded_ || lists_.incoming.isEmpty())
        return QJsonValue::Null;
    const auto n = lists_.incoming.size();
    return QJsonObject{{QStringLiteral("count"), n},
                       {QStringLiteral("label"),
                        n == 1 ? QStringLiteral("1 friend request") : QStringLiteral("%1 friend requests").arg(n)}};
}

QJsonObject FriendsTab::codeJson() const {
    return {
        {QStringLiteral("value"), hooks_.friendCode()},
        {QStringLiteral("copyLabel"), copied_.text().value_or(QStringLiteral("Copy"))},
        {QStringLiteral("note"),
         QStringLiteral("Hand this to someone so they can add you. Nobody can find it from the leaderboard.")},
    };
}

QJsonObject FriendsTab::refreshJson() const {
    // The label is "…" during a reload, the seconds left during the countdown (for example "7s"),
    // and "Refresh" otherwise.
    QString label = QStringLiteral("Refresh");
    if (reloading_)
        label = QStringLiteral("…");
    else if (wait_.running())
        label = QStringLiteral("%1s").arg(wait_.remaining());
    return {{QStringLiteral("label"), label},
            {QStringLiteral("disabled"), reloading_ || wait_.running() || hooks_.busy().busy()}};
}

QJsonObject FriendsTab::toJson() const {
    // The empty message appears only after a load with no friends. The requests and sent lists are
    // null when empty, while friends is always an array.
    const auto n = lists_.friends.size();
    return {
        {QStringLiteral("code"), codeJson()},
        {QStringLiteral("codeInput"), codeInput_},
        {QStringLiteral("codeMaxLength"), FRIEND_CODE_LENGTH},
        {QStringLiteral("canAdd"), canAdd()},
        {QStringLiteral("loading"), loaded_ ? QJsonValue::Null : QJsonValue(QStringLiteral("Loading your friends…"))},
        {QStringLiteral("requests"), namedList("Requests", lists_.incoming)},
        {QStringLiteral("heading"), n ? QStringLiteral("Friends (%1)").arg(n) : QStringLiteral("Friends")},
        {QStringLiteral("refresh"), refreshJson()},
        {QStringLiteral("friends"), entriesJson(lists_.friends)},
        {QStringLiteral("empty"),
         loaded_ && n == 0 ? QJsonValue(QStringLiteral("Nobody yet. Swap codes with someone.")) : QJsonValue::Null},
        {QStringLiteral("sent"), namedList("Sent", lists_.outgoing)},
    };
}

} // namespace vorpin::friends
