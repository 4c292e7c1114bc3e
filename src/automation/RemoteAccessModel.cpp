/*
 * Backs the remote access panel. It reads and writes the local and cloud switches, counts local
 * calls from the host and cloud calls from the remote service, manages API keys, and renders all
 * of it as one object through toJson. open records the switch states, takes the local count, arms
 * two self-rearming timers and loads keys and activity; close cancels the timers. Remote
 * operations run through busy_, which reports the busy flag and the error line. Coroutines hold a
 * copy of alive_ and stop once it reads false. Switching on needs the stored acknowledgement, and
 * withdrawing it turns both switches off.
 */
#include "automation/RemoteAccessModel.h"

#include "automation/AutomationSwitches.h"
#include "automation/CommandSet.h"
#include "automation/LocalHost.h"
#include "automation/LocalToken.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Spawn.h"
#include "social/ApiKey.h"
#include "social/CommandIntake.h"
#include "social/DisplayFormats.h"
#include "social/ErrorDisplay.h"
#include "social/RemoteService.h"

#include <QLocale>

namespace vorpin::automation {
namespace {

struct Scope {
    const char* value;
    const char* label;
    const char* note;
};
// The scopes offered for new keys, in display order: value is sent to createKey, label names the
// scope on key rows, and note explains the selected scope in the form.
constexpr Scope SCOPES[] = {
    {"read", "Read only", "Can see the rig's state. Can't change anything."},
    {"settings", "Settings",
     "Can change temps, modes, curves, lights and settings, and stop a session. Can't start one."},
    {"fire", "Settings + Fire", "Everything, including starting a session. Only for something you fully trust."},
};

// Linear search by value; returns nullptr for an unknown scope, which setScope rejects and
// keysJson shows as raw text.
const Scope* findScope(const QString& value) {
    for (const Scope& scope : SCOPES)
        if (value == QLatin1String(scope.value))
            return &scope;
    return nullptr;
}

// Any status not listed, including an empty one, reads Waiting.
QString badgeText(const QString& status) {
    if (status == QLatin1String("done"))
        return QStringLiteral("Done");
    if (status == QLatin1String("failed"))
        return QStringLiteral("Refused");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Missed");
    if (status == QLatin1String("running"))
        return QStringLiteral("Running");
    return QStringLiteral("Waiting");
}

// The status goes into a class name: only its letters and underscores.
QString classSafe(const QString& text) {
    // For example, "run-ning 2" becomes "running": uppercase letters, digits, spaces and hyphens
    // are all dropped.
    QString safe;
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || c == u'_')
            safe.append(c);
    return safe;
}

QString textOf(const QJsonValue& value) {
    // Missing, null or non-string values become an empty string, so callers can test with isEmpty.
    return value.isString() ? value.toString() : QString();
}

// Any failure becomes the error line's text.
QCoro::Task<Status> attempt(std::function<QCoro::Task<>()> operation) {
    // Only std::exception failures are caught; busy_.run receives Status::ok, or Status::fail with
    // the display text.
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const std::exception& error) {
        failure = social::errorDisplayText(error);
    }
    if (failure)
        co_return Status::fail(*failure);
    co_return Status::ok();
}

} // namespace

RemoteAccessModel::RemoteAccessModel(social::RemoteService& remote, AutomationSwitches& switches,
                                     const LocalHost& localHost, KeyValueStore& store, Scheduler& scheduler,
                                     RemoteAccessHooks hooks)
    : remote_(remote), switches_(switches), localHost_(localHost), store_(store), scheduler_(scheduler),
      hooks_(std::move(hooks)), copied_(scheduler, COPIED_MS, [this] { changed(); }) {
    // The subscription gets only a weak handle, and it skips onSwitchesChanged once the flag
    // object has been released.
    std::weak_ptr<bool> alive = alive_;
    switches_.subscribe([this, alive] {
        if (alive.lock())
            onSwitchesChanged();
    });
}

RemoteAccessModel::~RemoteAccessModel() {
    *alive_ = false;
    close();
}

QCoro::Task<> RemoteAccessModel::open() {
    open_ = true;
    // Seeding the last states means onSwitchesChanged reacts only to flips that come after open;
    // clearing confirming_ drops any leftover delete prompt.
    lastLocal_ = switches_.readLocalEnabled();
    lastCloud_ = switches_.readCloudEnabled();
    localCount_ = localHost_.callCount();
    confirming_.reset();
    // Each timer rearms itself from its callback, and only close ends the chain.
    armLocalCount();
    armCloudCount();
    changed();
    // Runs in the background, so the key list load below does not wait for the usage count.
    spawn(fetchCloudCount(), QStringLiteral("remote usage"));
    co_await load();
}

void RemoteAccessModel::close() {
    open_ = false;
    // std::exchange empties each optional before cancelling it, so both fields read as unarmed
    // afterwards.
    for (auto* timer : {&localTimer_, &cloudTimer_})
        if (*timer)
            scheduler_.cancel(*std::exchange(*timer, std::nullopt));
    copied_.clear();
}

bool RemoteAccessModel::acknowledged() const {
    return store_.value(REMOTE_ACK_KEY) == QLatin1String("1");
}

void RemoteAccessModel::setAcknowledged(bool acknowledged) {
    store_.set(REMOTE_ACK_KEY, acknowledged ? QStringLiteral("1") : QStringLiteral("0"));
    // Withdrawing the acknowledgement turns off whichever switches are on; a switch that is
    // already off is not written.
    if (!acknowledged && switches_.readCloudEnabled())
        switches_.writeCloudEnabled(false);
    if (!acknowledged && switches_.readLocalEnabled())
        switches_.writeLocalEnabled(false);
    changed();
}

// The switches stay off until the acknowledgement is ticked.
void RemoteAccessModel::setLocalEnabled(bool enabled) {
    // Turning off is always allowed, but turning on needs the acknowledgement; a refused request
    // is dropped without a result.
    if (acknowledged() || !enabled)
        switches_.writeLocalEnabled(enabled);
}

void RemoteAccessModel::setCloudEnabled(bool enabled) {
    if (acknowledged() || !enabled)
        switches_.writeCloudEnabled(enabled);
}

void RemoteAccessModel::onSwitchesChanged() {
    const bool local = switches_.readLocalEnabled();
    const bool cloud = switches_.readCloudEnabled();
    // A local flip resets the shown count to the host's current total, and a cloud flip refetches
    // usage, both only while open; the last states are recorded either way.
    if (open_ && local != lastLocal_)
        localCount_ = localHost_.callCount();
    if (open_ && cloud != lastCloud_)
        spawn(fetchCloudCount(), QStringLiteral("remote usage"));
    lastLocal_ = local;
    lastCloud_ = cloud;
    changed();
}

void RemoteAccessModel::armLocalCount() {
    // The fired id is cleared before rearming, so the field names the newly armed timer.
    localTimer_ = scheduler_.callAfter(LOCAL_COUNT_EVERY_MS, [this] {
        localTimer_.reset();
        localCount_ = localHost_.callCount();
        changed();
        armLocalCount();
    });
}

void RemoteAccessModel::armCloudCount() {
    cloudTimer_ = scheduler_.callAfter(CLOUD_COUNT_EVERY_MS, [this] {
        cloudTimer_.reset();
        spawn(fetchCloudCount(), QStringLiteral("remote usage"));
        armCloudCount();
    });
}

// A failure leaves the last count.
QCoro::Task<> RemoteAccessModel::fetchCloudCount() {
    // The flag is copied before suspending because the answer can arrive after destruction; a
    // failed request or a late answer changes nothing.
    const auto alive = alive_;
    std::optional<int> count;
    try {
        count = co_await remote_.remoteUsageToday();
    } catch (const std::exception&) {
    }
    if (!*alive || !count)
        co_return;
    cloudCount_ = count;
    changed();
}

void RemoteAccessModel::setKeyName(const QString& name) {
    // Over-long names are cut to NAME_MAX_LENGTH characters rather than rejected.
    name_ = name.left(NAME_MAX_LENGTH);
    changed();
}

bool RemoteAccessModel::setScope(const QString& scope) {
    // An unknown scope leaves scope_ unchanged and returns false.
    if (!findScope(scope))
        return false;
    scope_ = scope;
    changed();
    return true;
}

// The address, then both lists; the key list reads "Loading…" until the first load ends.
QCoro::Task<> RemoteAccessModel::load() {
    const auto alive = alive_;
    // Both lists are assigned only after both requests succeed, so a failure in either keeps the
    // previous keys and activity.
    std::function<QCoro::Task<>()> lists = [this]() -> QCoro::Task<> {
        QJsonArray keys = co_await remote_.listKeys();
        QJsonArray commands = co_await remote_.listActivity();
        keys_ = std::move(keys);
        commands_ = std::move(commands);
    };
    std::function<QCoro::Task<Status>()> operation = [lists] { return attempt(lists); };
    co_await busy_.run(operation);
    if (!*alive)
        co_return;
    // Set even after a failed load, so the list then shows old or empty rows instead of the
    // loading state.
    keysLoaded_ = true;
    changed();
}

QCoro::Task<> RemoteAccessModel::refresh() {
    co_await load();
}

QCoro::Task<> RemoteAccessModel::makeKey() {
    const QString name = name_.trimmed();
    // Returns silently while another operation runs, before acknowledgement, for a blank name, or
    // once MOST_KEYS keys are listed; canMake in formJson applies the same checks.
    if (busy_.busy() || !acknowledged() || name.isEmpty() || keys_.size() >= MOST_KEYS)
        co_return;
    const auto alive = alive_;
    // Name and scope are captured by value, so edits made while the request is out do not change
    // what is created.
    const QString scope = scope_;
    std::function<QCoro::Task<>()> create = [this, name, scope]() -> QCoro::Task<> {
        const social::CreatedKey created = co_await remote_.createKey(name, scope);
        // The full key is held only in newKey_ for the one-time display, and the name field is
        // cleared only after a successful create.
        newKey_ = std::make_pair(name, created.key);
        name_.clear();
    };
    std::function<QCoro::Task<Status>()> operation = [create] { return attempt(create); };
    const bool made = co_await busy_.run(operation);
    // The lists are reloaded only after a successful create, and only while the model still
    // exists.
    if (*alive && made)
        co_await load();
}

void RemoteAccessModel::askDelete(const QString& id) {
    confirming_ = id;
    changed();
}

void RemoteAccessModel::keep() {
    confirming_.reset();
    changed();
}

QCoro::Task<> RemoteAccessModel::confirmDelete() {
    // Needs a pending confirmation from askDelete and no other operation running.
    if (!confirming_ || busy_.busy())
        co_return;
    const auto alive = alive_;
    const QString id = *confirming_;
    std::function<QCoro::Task<>()> revoke = [this, id]() -> QCoro::Task<> { co_await remote_.revokeKey(id); };
    std::function<QCoro::Task<Status>()> operation = [revoke] { return attempt(revoke); };
    const bool revoked = co_await busy_.run(operation);
    if (!*alive)
        co_return;
    // The prompt is cleared whether or not the revoke succeeded; only a success reloads the lists.
    confirming_.reset();
    changed();
    if (revoked)
        co_await load();
}

bool RemoteAccessModel::copy(const QString& what) {
    QString text;
    // Each target is copied only when it is available: the token while the local switch is on, the
    // key between makeKey and newKeyDone, the address once the hooks report a configured service.
    // Returns false for an unknown or unavailable target, otherwise true even if the copy failed.
    if (what == QLatin1String("token") && switches_.readLocalEnabled())
        text = getLocalToken(store_);
    else if (what == QLatin1String("key") && newKey_)
        text = newKey_->second;
    else if (what == QLatin1String("address") && hooks_.configured())
        text = remote_.apiBase();
    else
        return false;
    if (hooks_.copyText(text)) // a failed copy is ignored here
        copied_.show(what);
    return true;
}

void RemoteAccessModel::newKeyDone() {
    newKey_.reset();
    changed();
}

QString RemoteAccessModel::copyLabel(const QString& what) const {
    // Compared with the target copied_ currently holds, so at most one label reads Copied.
    return copied_.text() == what ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QJsonObject RemoteAccessModel::localJson() const {
    QJsonObject local{{QStringLiteral("on"), switches_.readLocalEnabled()},
                      {QStringLiteral("count"), QLocale().toString(localCount_) + QStringLiteral(" / ∞")}};
    if (switches_.readLocalEnabled()) {
        // Address, token and copy label are added only while the local switch is on, so the token
        // is not rendered for a disabled server.
        local.insert(QStringLiteral("address"), QStringLiteral("http://127.0.0.1:%1/state").arg(hooks_.localPort()));
        local.insert(QStringLiteral("token"), getLocalToken(store_));
        local.insert(QStringLiteral("copyLabel"), copyLabel(QStringLiteral("token")));
    }
    return local;
}

QJsonObject RemoteAccessModel::cloudJson() const {
    // An unknown cloud count reads as a dash, and then no level is set.
    const QString count = cloudCount_ ? QLocale().toString(*cloudCount_) : QStringLiteral("—");
    QString level;
    // Alarm is checked first, so a count that reaches the daily limit shows alarm rather than
    // warning; any lower count below the warning threshold leaves level empty.
    if (cloudCount_ && *cloudCount_ >= social::DAILY_CALL_LIMIT)
        level = QStringLiteral("alarm");
    else if (cloudCount_ && *cloudCount_ >= CLOUD_WARNING_FROM)
        level = QStringLiteral("warning");
    return {{QStringLiteral("on"), switches_.readCloudEnabled()},
            {QStringLiteral("count"), count + QStringLiteral(" / ") + QLocale().toString(social::DAILY_CALL_LIMIT)},
            {QStringLiteral("level"), level}};
}

QJsonObject RemoteAccessModel::keysJson() const {
    const QDateTime now = scheduler_.localDateTime();
    QJsonArray rows;
    for (const QJsonValue& value : keys_) {
        const QJsonObject key = value.toObject();
        const Scope* scope = findScope(textOf(key.value(QStringLiteral("scope"))));
        const QString lastUsed = textOf(key.value(QStringLiteral("last_used_at")));
        // A missing last-used time reads "never used"; one that relativeTime cannot describe reads
        // "used recently".
        const QString used =
            lastUsed.isEmpty()
                ? QStringLiteral("never used")
                : QStringLiteral("used ") + social::relativeTime(lastUsed, now).value_or(QStringLiteral("recently"));
        // The same id text is compared with confirming_ to mark the row that awaits deletion.
        const QString id = social::commandIdText(key.value(QStringLiteral("id")));
        // A known scope shows its label and an unknown one its raw value; a read key with hint
        // abcd that was never used gets the line "Read only · …abcd · never used".
        rows.append(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), textOf(key.value(QStringLiteral("name")))},
            {QStringLiteral("line"),
             (scope ? QString::fromUtf8(scope->label) : textOf(key.value(QStringLiteral("scope")))) +
                 QStringLiteral(" · …") + textOf(key.value(QStringLiteral("key_hint"))) + QStringLiteral(" · ") + used},
            {QStringLiteral("confirming"), confirming_ == id},
        });
    }
    QJsonObject keys{{QStringLiteral("loading"), !keysLoaded_}, {QStringLiteral("rows"), rows}};
    // The empty note appears only after a load has finished, so a first load shows the loading
    // state instead.
    if (keysLoaded_ && rows.isEmpty())
        keys.insert(QStringLiteral("empty"), QStringLiteral("No keys yet."));
    return keys;
}

QJsonObject RemoteAccessModel::formJson() const {
    QJsonArray scopes;
    for (const Scope& scope : SCOPES)
        scopes.append(QJsonObject{{QStringLiteral("value"), QString::fromLatin1(scope.value)},
                                  {QStringLiteral("label"), QString::fromUtf8(scope.label)},
                                  {QStringLiteral("selected"), scope_ == QLatin1String(scope.value)}});
    // The limit is judged from the last loaded list.
    const bool atLimit = keys_.size() >= MOST_KEYS;
    QJsonObject form{
        {QStringLiteral("name"), name_},
        {QStringLiteral("maxLength"), NAME_MAX_LENGTH},
        {QStringLiteral("scopes"), scopes},
        {QStringLiteral("note"), QString::fromUtf8(findScope(scope_)->note)},
        {QStringLiteral("canMake"), !busy_.busy() && acknowledged() && !name_.trimmed().isEmpty() && !atLimit},
    };
    if (atLimit)
        form.insert(QStringLiteral("limitNote"), QStringLiteral("That's the limit of 10. Delete one to make another."));
    return form;
}

QJsonValue RemoteAccessModel::usingJson() const {
    // Without a configured remote service the whole section is null.
    if (!hooks_.configured())
        return QJsonValue();
    const QString address = remote_.apiBase();
    // The example shows only the key prefix followed by dots, not a real key.
    const QString example = QStringLiteral("curl -X POST %1/v1/command \\\n"
                                           "  -H \"Authorization: Bearer %2...\" \\\n"
                                           "  -H \"Content-Type: application/json\" \\\n"
                                           "  -d '{\"action\":\"set_temperature\",\"args\":{\"temp\":420}}'")
                                .arg(address, QString::fromLatin1(social::API_KEY_PREFIX));
    return QJsonObject{{QStringLiteral("address"), address},
                       {QStringLiteral("copyLabel"), copyLabel(QStringLiteral("address"))},
                       {QStringLiteral("example"), example}};
}

QJsonObject RemoteAccessModel::commandsJson() const {
    const QDateTime now = scheduler_.localDateTime();
    QJsonArray rows;
    for (const QJsonValue& value : commands_) {
        const QJsonObject command = value.toObject();
        const QString keyName = textOf(command.value(QStringLiteral("key_name")));
        const QString status = textOf(command.value(QStringLiteral("status")));
        const QString error = textOf(command.value(QStringLiteral("error")));
        // A created_at that relativeTime cannot describe leaves the line empty apart from any
        // refusal.
        QString line =
            social::relativeTime(textOf(command.value(QStringLiteral("created_at"))), now).value_or(QString());
        // A refusal reason is appended only for failed commands that carry error text.
        if (status == QLatin1String("failed") && !error.isEmpty())
            line += QStringLiteral(" · refused: ") + error;
        // Activity from a key with no name shows as Deleted key, followed by the described action.
        rows.append(QJsonObject{
            {QStringLiteral("id"), social::commandIdText(command.value(QStringLiteral("id")))},
            {QStringLiteral("title"), (keyName.isEmpty() ? QStringLiteral("Deleted key") : keyName) + u' ' +
                                          describeCommand(textOf(command.value(QStringLiteral("action"))),
                                                          command.value(QStringLiteral("args")))},
            {QStringLiteral("line"), line},
            {QStringLiteral("statusClass"), QStringLiteral("remote-status remote-status-") + classSafe(status)},
            {QStringLiteral("badge"), badgeText(status)},
        });
    }
    QJsonObject commands{{QStringLiteral("rows"), rows}};
    if (rows.isEmpty())
        commands.insert(QStringLiteral("empty"), QStringLiteral("Nothing yet."));
    return commands;
}

QJsonObject RemoteAccessModel::toJson() const {
    const bool ack = acknowledged();
    // switchesDisabled is the negation of acknowledged, matching the checks in setLocalEnabled and
    // setCloudEnabled.
    QJsonObject json{
        {QStringLiteral("acknowledged"), ack},
        {QStringLiteral("switchesDisabled"), !ack},
        {QStringLiteral("busy"), busy_.busy()},
        {QStringLiteral("error"), busy_.error() ? QJsonValue(*busy_.error()) : QJsonValue()},
        {QStringLiteral("local"), localJson()},
        {QStringLiteral("cloud"), cloudJson()},
        {QStringLiteral("keys"), keysJson()},
        {QStringLiteral("form"), formJson()},
        {QStringLiteral("using"), usingJson()},
        {QStringLiteral("commands"), commandsJson()},
        {QStringLiteral("newKey"), QJsonValue()},
    };
    // newKey stays null unless a created key awaits newKeyDone; insert replaces that null entry.
    if (newKey_)
        json.insert(
            QStringLiteral("newKey"),
            QJsonObject{{QStringLiteral("title"),
                         QStringLiteral("Your key for %1. Copy it now, it won't be shown again.").arg(newKey_->first)},
                        {QStringLiteral("key"), newKey_->second},
                        {QStringLiteral("copyLabel"), copyLabel(QStringLiteral("key"))}});
    return json;
}

} // namespace vorpin::automation
