/*
 * Keeps the connected rig's five profile names and drives the row that edits them. A rig state
 * observer compares loadInputs with the last recorded value and reloads when it differs. load
 * first shows cached names, then fetches through ProfileNames; it tags the result with the
 * connection id so namesInUse hides names from an earlier connection. An edit runs startEdit,
 * editInput, then endEdit, which cleans the text and spawns saveEdit. save shows the new name at
 * once and afterwards keeps the backend's value or puts the old one back; setMark shows Saving,
 * then Saved or Failed for a while. loadGeneration_ throws away the results of loads that have
 * been overtaken, and alive_ stops coroutines once the row is destroyed.
 */
#include "friends/ProfileNameRow.h"

#include "rig/RigFacade.h"
#include "runtime/Spawn.h"
#include "social/JsonFields.h"

#include <QJsonArray>

namespace vorpin::friends {
namespace {

constexpr int MIN_LINK_A3 = 5; // reports before the rig has told its serial and name
// The Saved mark lasts 1.5 seconds and the Failed mark 4 seconds before returning to Idle.
constexpr qint64 SAVED_MS = 1500;
constexpr qint64 FAILED_MS = 4000;
// save returns this message when the names aren't Ready, have no device id, or the slot is outside
// 1 to 5.
const QString CANT_SAVE = QStringLiteral("Profile names can't be saved right now.");

struct MarkInfo {
    const char* state;
    const char* symbol;
    const char* label;
};

// Idle, and any value not listed, gives an empty symbol and label; toJson turns the empty label
// into null.
MarkInfo markInfo(ProfileNameRow::Mark mark) {
    switch (mark) {
    case ProfileNameRow::Mark::Saving:
        return {"saving", "…", "Saving"};
    case ProfileNameRow::Mark::Saved:
        return {"saved", "✓", "Saved"};
    case ProfileNameRow::Mark::Failed:
        return {"failed", "!", "Not saved. Check your connection and try again."};
    case ProfileNameRow::Mark::Idle:
        break;
    }
    return {"idle", "", ""};
}

} // namespace

// Nothing loads here; the first load comes from a rig change or an explicit reload().
ProfileNameRow::ProfileNameRow(ProfileNames& names, rig::RigFacade& rig, Scheduler& scheduler, Hooks hooks)
    : names_(names), rig_(rig), scheduler_(scheduler), hooks_(std::move(hooks)) {
    rigObserver_ = rig_.addStateObserver([this](const rig::RigStatePatch&) { onRigChanged(); });
}

// Removing the observer and cancelling the mark timer keeps callbacks from reaching a destroyed
// row.
ProfileNameRow::~ProfileNameRow() {
    *alive_ = false;
    rig_.removeStateObserver(rigObserver_);
    scheduler_.cancel(markTimer_);
}

bool ProfileNameRow::conditionsHold() const {
    const rig::RigState& state = rig_.getState();
    return hooks_.socialOn() && state.connected && state.deviceType.has_value() && state.linkA3 >= MIN_LINK_A3;
}

int ProfileNameRow::activeProfile() const {
    return rig_.getState().profile;
}

// What the load depends on, as one text: a change loads again.
QString ProfileNameRow::loadInputs() const {
    const rig::RigState& state = rig_.getState();
    // For example, conditions met on connection 3 with type X and serial S1 give "1|3|1|X|S1". The
    // rig name is not part of the text, so a name change alone does not reload.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(int(conditionsHold()))
        .arg(state.connectionId)
        .arg(int(state.connected))
        .arg(state.deviceType.value_or(QString()), state.linkSerial.value_or(QString()));
}

void ProfileNameRow::onRigChanged() {
    // Switching the active profile ends an edit of another slot, which saves it if the text
    // changed.
    if (edit_ && edit_->slot != activeProfile())
        endEdit();
    // Patches that leave these inputs unchanged cause no fetch.
    if (loadInputs() == lastInputs_)
        return;
    reload();
}

void ProfileNameRow::reload() {
    // The inputs are recorded before the load starts, so further patches with the same inputs
    // don't start a second load.
    lastInputs_ = loadInputs();
    spawn(load(), QStringLiteral("profile names"));
}

QCoro::Task<> ProfileNameRow::load() {
    const auto alive = alive_;
    // Every load takes a new number; after each await, a load whose number is no longer current
    // stops, so the latest load wins.
    const int generation = ++loadGeneration_;
    // loaded_ is kept here, but namesInUse checks conditionsHold too, so the row hides.
    if (!conditionsHold()) {
        changed();
        co_return;
    }
    const bool available = co_await hooks_.available();
    if (!*alive || generation != loadGeneration_)
        co_return;
    // With no backend or no session, the names are dropped and the row hides.
    if (!available) {
        loaded_.reset();
        changed();
        co_return;
    }
    const rig::RigState& state = rig_.getState();
    // Conditions are checked again after the await. Without a serial nothing loads, even though a
    // cache key could be built from the rig name.
    if (!conditionsHold() || !state.linkSerial)
        co_return;
    const int connectionId = state.connectionId;
    const QString type = *state.deviceType;
    const std::optional<QString> serial = state.linkSerial;
    const std::optional<QString> rigName = state.linkName;
    const QString key = profileNamesCacheKey(type, serial, rigName).value_or(QString());
    // On the same connection the current names stay on screen, marked Loading. Otherwise the row
    // starts from the cache or from five empty slots.
    if (loaded_ && loaded_->connectionId == connectionId) {
        loaded_->status = LoadStatus::Loading;
    } else {
        const auto cached = key.isEmpty() ? std::nullopt : names_.readCached(key);
        loaded_ = Loaded{connectionId, cached ? std::optional(cached->deviceId) : std::nullopt, key,
                         cached ? cached->names : ProfileNameList{}, LoadStatus::Loading};
    }
    changed();
    const auto result = co_await names_.load(type, serial, rigName);
    if (!*alive || generation != loadGeneration_)
        co_return;
    // A failure keeps the names, marked Offline, if they are still this connection's. A rig the
    // account doesn't own drops them. A success replaces them and marks them Ready.
    if (!result) {
        if (loaded_ && loaded_->connectionId == connectionId)
            loaded_->status = LoadStatus::Offline;
    } else if (!result.value()) {
        loaded_.reset();
    } else {
        loaded_ = Loaded{connectionId, result.value()->deviceId, key, result.value()->names, LoadStatus::Ready};
    }
    changed();
}

std::optional<ProfileNameList> ProfileNameRow::namesInUse() const {
    // Names hide when nothing is loaded, when the conditions fail, or when they came from another
    // connection.
    if (!loaded_ || !conditionsHold() || loaded_->connectionId != rig_.getState().connectionId)
        return std::nullopt;
    return loaded_->names;
}

bool ProfileNameRow::editable() const {
    const int active = activeProfile();
    // Edits need fetched names (Ready, not cached or Offline) and an active profile from 1 to 5.
    return namesInUse() && loaded_->status == LoadStatus::Ready && active >= 1 && active <= 5;
}

QCoro::Task<vorpin::Status> ProfileNameRow::save(int slot, QString text) {
    if (!loaded_ || !loaded_->deviceId || loaded_->status != LoadStatus::Ready || slot < 1 || slot > 5)
        co_return vorpin::Status::fail(CANT_SAVE);
    const auto alive = alive_;
    const int connectionId = loaded_->connectionId;
    const QString deviceId = *loaded_->deviceId;
    const auto index = size_t(slot - 1);
    // This is kept so the slot can be put back if the backend refuses.
    const std::optional<QString> before = loaded_->names[index];
    // Only while the names still belong to the rig the save started on.
    const auto sameLink = [this, connectionId, deviceId] {
        return loaded_ && loaded_->connectionId == connectionId && loaded_->deviceId == deviceId;
    };
    const QString clean = applyProfileNameRules(text);
    // The cleaned name shows at once; an empty result means the slot has no name.
    loaded_->names[index] = clean.isEmpty() ? std::nullopt : std::optional(clean);
    changed();
    // The raw text is passed on; ProfileNames::save applies the rules again before sending.
    const auto stored = co_await names_.save(deviceId, loaded_->cacheKey, slot, text);
    if (!*alive)
        co_return vorpin::Status::ok();
    if (sameLink())
        loaded_->names[index] = stored ? stored.value() : before;
    changed();
    co_return stored ? vorpin::Status::ok() : vorpin::Status::fail(stored.error());
}

void ProfileNameRow::startEdit() {
    if (!editable())
        return;
    const int slot = activeProfile();
    const auto current = profileNameOf(loaded_->names, slot);
    // The edit remembers its slot and the original name; its text starts as that name, or empty.
    edit_ = Edit{slot, current.value_or(QString()), current};
    changed();
}

void ProfileNameRow::editInput(const QString& text) {
    if (!edit_)
        return;
    // Only the length limit applies while typing; the full rules apply when the edit ends.
    edit_->text = social::cutToCodePoints(text, PROFILE_NAME_MAX);
    changed();
}

void ProfileNameRow::cancelEdit() {
    if (edit_) {
        edit_.reset();
        changed();
    }
}

void ProfileNameRow::endEdit() {
    if (!edit_)
        return;
    // edit_ is cleared before saving, so a second endEdit does nothing.
    const Edit edit = *std::exchange(edit_, std::nullopt);
    const QString result = applyProfileNameRules(edit.text);
    // For example, with before "Bass", the text " Bass  " cleans to "Bass", so nothing is saved
    // and the row just redraws without the edit.
    if (result == edit.before.value_or(QString())) {
        changed();
        return;
    }
    // Saving stays shown with no timeout until saveEdit sets the result.
    setMark(Mark::Saving);
    spawn(saveEdit(edit.slot, result), QStringLiteral("profile name"));
}

QCoro::Task<> ProfileNameRow::saveEdit(int slot, QString text) {
    const auto alive = alive_;
    const vorpin::Status saved = co_await save(slot, text);
    if (*alive)
        setMark(saved ? Mark::Saved : Mark::Failed);
}

void ProfileNameRow::setMark(Mark mark) {
    // Cancelling first keeps an older Saved timeout from clearing a newer mark.
    scheduler_.cancel(markTimer_);
    markTimer_ = 0;
    mark_ = mark;
    if (mark == Mark::Saved || mark == Mark::Failed)
        markTimer_ = scheduler_.callAfter(mark == Mark::Saved ? SAVED_MS : FAILED_MS, [this] {
            markTimer_ = 0;
            mark_ = Mark::Idle;
            changed();
        });
    changed();
}

QJsonObject ProfileNameRow::toJson() const {
    // Five tooltips are always sent, null where a slot has no name, even when the row is hidden.
    const auto names = namesInUse();
    QJsonArray tooltips;
    for (int n = 1; n <= 5; ++n) {
        const auto name = names ? profileNameOf(*names, n) : std::nullopt;
        tooltips.append(name ? QJsonValue(*name) : QJsonValue::Null);
    }
    if (!names)
        return {{QStringLiteral("visible"), false}, {QStringLiteral("tooltips"), tooltips}};
    const int active = activeProfile();
    const bool inRange = active >= 1 && active <= 5;
    QString placeholder;
    // Loading wins over Offline. When Ready, the placeholder is "Profile n" only for an active
    // profile from 1 to 5, otherwise empty.
    if (loaded_->status == LoadStatus::Loading)
        placeholder = QStringLiteral("Loading…");
    else if (loaded_->status == LoadStatus::Offline)
        placeholder = QStringLiteral("Offline");
    else if (inRange)
        placeholder = QStringLiteral("Profile %1").arg(active);
    const MarkInfo mark = markInfo(mark_);
    const QString label = QString::fromUtf8(mark.label);
    return {
        {QStringLiteral("visible"), true},
        {QStringLiteral("tooltips"), tooltips},
        {QStringLiteral("label"), QStringLiteral("Profile name:")},
        {QStringLiteral("value"), edit_ ? edit_->text : profileNameOf(*names, active).value_or(QString())},
        {QStringLiteral("editing"), edit_.has_value()},
        {QStringLiteral("placeholder"), placeholder},
        {QStringLiteral("tooltip"), loaded_->status == LoadStatus::Offline
                                        ? QJsonValue(QStringLiteral("Can't reach your Social account right now"))
                                        : QJsonValue::Null},
        {QStringLiteral("maxLength"), PROFILE_NAME_MAX},
        {QStringLiteral("disabled"), !editable()},
        {QStringLiteral("mark"),
         QJsonObject{{QStringLiteral("state"), QLatin1String(mark.state)},
                     {QStringLiteral("symbol"), QString::fromUtf8(mark.symbol)},
                     {QStringLiteral("label"), label.isEmpty() ? QJsonValue::Null : QJsonValue(label)}}},
    };
}

} // namespace vorpin::friends
