/*
 * Holds the state of the Rigs & Sync tab: the claimed rigs listed by SocialDevices, the single
 * rename or remove editor open, the repair in progress, and the Sync button with its cooldown.
 * Every action runs through the screen's busy line via hooks. Once the action resumes, its flag is
 * cleared, observers are told through changed, and after a success the list is reloaded. Each
 * coroutine copies the alive flag before awaiting and stops if the tab was destroyed meanwhile.
 * toJson rebuilds the whole tab from this state: the sync box plus one row per rig.
 */
#include "socialsync/RigsTab.h"

#include "social/BusyLine.h"
#include "social/DisplayFormats.h"
#include "socialsync/ClaimQuestion.h"
#include "socialsync/SocialSync.h"

#include <QJsonArray>

#include <algorithm>

namespace vorpin::socialsync {
namespace {

// Failure texts that uploadNow returns when the upload ran but the rig's record was not synced.
const QString NOT_ON_PROFILE = QStringLiteral("This rig isn't on your profile yet.");
const QString STILL_SENDING = QStringLiteral("The rig is still sending its data. Give it a few seconds and try again.");

} // namespace

RigsTab::RigsTab(rig::RigFacade& rig, social::SocialDevices& devices, SocialSync& sync, ClaimQuestion& question,
                 Scheduler& scheduler, Hooks hooks)
    : rig_(rig), devices_(devices), sync_(sync), question_(question), scheduler_(scheduler), hooks_(std::move(hooks)),
      wait_(scheduler, [this] { changed(); }) {}

RigsTab::~RigsTab() {
    *alive_ = false;
}

QCoro::Task<Status> RigsTab::load() {
    const auto alive = alive_;
    loading_ = true;
    // Opening the list closes any rename or remove editor, since their ids may not survive the
    // reload.
    renameId_.reset();
    removeId_.reset();
    changed();
    auto listed = co_await devices_.listDevices();
    // A destroyed tab has no one to show an error to, so it reports ok.
    if (!*alive)
        co_return Status::ok();
    loading_ = false;
    // A failed load keeps the previous rigs and hands the error back to the screen.
    if (listed)
        rigs_ = listed.value();
    changed();
    co_return listed ? Status::ok() : Status::fail(listed.error());
}

// After an action: the list keeps its last content when the reload fails.
QCoro::Task<> RigsTab::reload() {
    const auto alive = alive_;
    auto listed = co_await devices_.listDevices();
    if (!*alive || !listed)
        co_return;
    rigs_ = listed.value();
    changed();
}

QCoro::Task<Status> RigsTab::uploadNow() {
    // The connection id is taken before any await, so reconnecting mid-upload makes the
    // StillCurrent check fail.
    const int connectionId = rig_.getState().connectionId;
    StillCurrent current = [this, alive = alive_, connectionId] {
        return *alive && rig_.getState().connectionId == connectionId;
    };
    SyncOptions options{true, std::move(current)};
    const rig::RigState state = rig_.getState();
    const auto record = co_await sync_.syncDevice(state, std::move(options));
    if (!record)
        co_return Status::fail(record.error());
    if (record.value().synced)
        co_return Status::ok();
    // NOT_YOURS means the account doesn't own the rig: the claim question opens and the user gets
    // NOT_ON_PROFILE. Any other unsynced reason reports STILL_SENDING.
    if (record.value().reason == QLatin1String(NOT_YOURS)) {
        question_.ask();
        co_return Status::fail(NOT_ON_PROFILE);
    }
    co_return Status::fail(STILL_SENDING);
}

QCoro::Task<> RigsTab::syncNow() {
    // The button is ignored while disconnected, while an upload runs, or during the cooldown.
    if (!rig_.getState().connected || syncing_ || wait_.running())
        co_return;
    const auto alive = alive_;
    syncing_ = true;
    std::function<QCoro::Task<Status>()> upload = [this] { return uploadNow(); };
    // The busy line's result is used as a bool that decides whether the cooldown and notice
    // follow.
    const bool sent = co_await hooks_.busy().run(upload);
    if (!*alive)
        co_return;
    syncing_ = false;
    if (sent) {
        // Starts a 10-second (SYNC_WAIT_SECONDS) cooldown. While it runs the button is disabled
        // and reads "Wait Ns".
        wait_.start(SYNC_WAIT_SECONDS);
        hooks_.notice(QStringLiteral("Sent up. The board will show it next time you open it."));
    }
    changed();
}

void RigsTab::startRename(const QString& deviceId) {
    // An id not in the current list is ignored.
    const auto found = std::find_if(rigs_.cbegin(), rigs_.cend(), [&](const auto& r) { return r.id == deviceId; });
    if (found == rigs_.cend())
        return;
    renameId_ = deviceId;
    // A rig without a nickname starts the editor empty.
    renameInput_ = found->nickname.value_or(QString());
    // The rename and remove editors are exclusive: opening one closes the other.
    removeId_.reset();
    changed();
}

void RigsTab::setRenameInput(const QString& text) {
    // Input beyond NICKNAME_MAX characters is dropped, not rejected.
    renameInput_ = text.left(social::NICKNAME_MAX);
    changed();
}

void RigsTab::cancelRename() {
    renameId_.reset();
    changed();
}

QCoro::Task<> RigsTab::saveRename() {
    if (!renameId_)
        co_return;
    const auto alive = alive_;
    // Id and text are copied before awaiting, so edits during the save don't change what is sent.
    const QString id = *renameId_;
    const QString nickname = renameInput_;
    std::function<QCoro::Task<Status>()> rename = [this, id, nickname] { return devices_.renameSlot(id, nickname); };
    const bool renamed = co_await hooks_.busy().run(rename);
    // On failure the editor stays open with the typed text for another try.
    if (!renamed || !*alive)
        co_return;
    renameId_.reset();
    changed();
    co_await reload();
}

// The repair of the rig on the connection that was current when Fix stats was pressed.
QCoro::Task<Status> RigsTab::repairConnected(QString deviceId, int connectionId) {
    StillCurrent current = [this, alive = alive_, connectionId] {
        // Unlike uploadNow's check, this one also needs the rig to still be connected.
        return *alive && rig_.getState().connected && rig_.getState().connectionId == connectionId;
    };
    const rig::RigState state = rig_.getState();
    co_return co_await sync_.repairStats(state, deviceId, std::move(current));
}

bool RigsTab::fixAllowed(const social::ClaimedRig& rig) const {
    const rig::RigState& state = rig_.getState();
    // Only the model type is compared, so any connected rig of the same type enables Fix on every
    // row of that type.
    return state.connected && state.deviceType == rig.deviceType;
}

QCoro::Task<> RigsTab::fixStats(QString deviceId) {
    const auto found = std::find_if(rigs_.cbegin(), rigs_.cend(), [&](const auto& r) { return r.id == deviceId; });
    // One repair at a time, and none while another busy-line action runs.
    if (found == rigs_.cend() || !fixAllowed(*found) || repairingId_ || hooks_.busy().busy())
        co_return;
    const auto alive = alive_;
    repairingId_ = deviceId;
    // The connection is pinned when the button is pressed, so a reconnect during the repair makes
    // it stale.
    const int connectionId = rig_.getState().connectionId;
    std::function<QCoro::Task<Status>()> repair = [this, deviceId, connectionId] {
        return repairConnected(deviceId, connectionId);
    };
    const bool fixed = co_await hooks_.busy().run(repair);
    if (!*alive)
        co_return;
    // Cleared whether or not the repair worked, so the row's button returns to "Fix stats".
    repairingId_.reset();
    changed();
    if (!fixed)
        co_return;
    sync_.clearSyncState();
    co_await reload();
    if (*alive)
        hooks_.notice(QStringLiteral("Stats fixed from your rig."));
}

void RigsTab::openRemove(const QString& deviceId) {
    removeId_ = deviceId;
    renameId_.reset();
    changed();
}

void RigsTab::cancelRemove() {
    removeId_.reset();
    changed();
}

QCoro::Task<> RigsTab::confirmRemove() {
    if (!removeId_)
        co_return;
    const auto alive = alive_;
    const QString id = *removeId_;
    removing_ = true;
    std::function<QCoro::Task<Status>()> remove = [this, id] { return devices_.removeSlot(id); };
    // removing_ switches the confirm label to "Working…" while the removal runs.
    const bool removed = co_await hooks_.busy().run(remove);
    if (!*alive)
        co_return;
    removing_ = false;
    changed();
    // On failure removeId_ stays set, so the confirmation stays open.
    if (!removed)
        co_return;
    removeId_.reset();
    sync_.clearSyncState();
    co_await reload();
    if (*alive)
        hooks_.notice(QStringLiteral("Removed. Reconnect the rig to start it over."));
}

// Label priority: "Updating…" beats the cooldown text, which beats the connected or disconnected
// default.
QJsonObject RigsTab::syncJson() const {
    const bool connected = rig_.getState().connected;
    QString label = connected ? QStringLiteral("Update my stats and profiles") : QStringLiteral("Connect a rig first");
    if (syncing_)
        label = QStringLiteral("Updating…");
    else if (wait_.running())
        label = QStringLiteral("Wait %1s").arg(wait_.remaining());
    return {
        {QStringLiteral("title"), QStringLiteral("Sync")},
        {QStringLiteral("note"), QStringLiteral("Your stats and profiles go up on their own while a rig is connected. "
                                                "This pushes whatever is on the rig right now.")},
        {QStringLiteral("label"), label},
        {QStringLiteral("disabled"), !connected || syncing_ || wait_.running() || hooks_.busy().busy()},
    };
}

QJsonObject RigsTab::rowJson(const social::ClaimedRig& rig) const {
    const QString model = social::modelLabel(rig.deviceType);
    // relativeTime gives no value when there is no sync time, and the line then ends in "· never
    // synced".
    const auto synced = social::relativeTime(rig.profilesUpdatedAt, scheduler_.localDateTime());
    const QString line =
        QStringLiteral("%1 cycles · %2").arg(rig.totalCycles).arg(social::formatDuration(rig.totalSeconds)) +
        (synced ? QStringLiteral(" · synced ") + *synced : QStringLiteral(" · never synced"));
    const bool busy = hooks_.busy().busy();
    const bool rigThere = fixAllowed(rig);
    QJsonObject row{
        {QStringLiteral("id"), rig.id},
        {QStringLiteral("name"), rig.nickname.value_or(model)},
        {QStringLiteral("tag"), rig.nickname ? QJsonValue(model) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("line"), line},
        {QStringLiteral("fixLabel"), repairingId_ == rig.id ? QStringLiteral("Fixing…") : QStringLiteral("Fix stats")},
        {QStringLiteral("fixDisabled"), !rigThere || repairingId_.has_value() || busy},
        {QStringLiteral("fixTooltip"),
         rigThere ? QJsonValue(QJsonValue::Null) : QJsonValue(QStringLiteral("Connect this rig to fix its stats"))},
        {QStringLiteral("rename"), QJsonValue::Null},
        {QStringLiteral("remove"), QJsonValue::Null},
    };
    // Only the row being edited gets an editor object; the others keep null.
    if (renameId_ == rig.id)
        row.insert(QStringLiteral("rename"),
                   QJsonObject{{QStringLiteral("value"), renameInput_},
                               {QStringLiteral("maxLength"), social::NICKNAME_MAX},
                               {QStringLiteral("placeholder"), model},
                               {QStringLiteral("warning"), hooks_.showDeviceNames()
                                                               ? QJsonValue(QStringLiteral("Friends can see this"))
                                                               : QJsonValue(QJsonValue::Null)}});
    if (removeId_ == rig.id)
        row.insert(QStringLiteral("remove"),
                   QJsonObject{{QStringLiteral("text"),
                                QStringLiteral("Deletes this rig's stats, its daily history and the profiles your "
                                               "friends can see. It can't be undone.")},
                               {QStringLiteral("confirmLabel"),
                                removing_ ? QStringLiteral("Working…") : QStringLiteral("Yes, remove it")}});
    return row;
}

// The empty-state text shows only once loading has finished and the list is still empty.
QJsonObject RigsTab::toJson() const {
    QJsonArray rows;
    for (const social::ClaimedRig& rig : rigs_)
        rows.append(rowJson(rig));
    return {
        {QStringLiteral("sync"), syncJson()},
        {QStringLiteral("title"), QStringLiteral("Your rigs")},
        {QStringLiteral("loading"), loading_ ? QJsonValue(QStringLiteral("Loading your rigs…")) : QJsonValue::Null},
        {QStringLiteral("empty"), !loading_ && rigs_.isEmpty()
                                      ? QJsonValue(QStringLiteral("Nothing here yet. Connect a rig and it appears "
                                                                  "after the first sync."))
                                      : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("footnote"), QStringLiteral("This only touches what the account has stored. The rig itself "
                                                    "keeps its own counters either way.")},
    };
}

} // namespace vorpin::socialsync
