/*
 * Shows one friend's published rigs and copies a shared profile into the connected rig. open
 * fetches every friend device, keeps this friend's, and later fetches refresh that list in place;
 * toJson renders it, and each state change is reported through hooks_.changed. copy runs as a
 * coroutine: stillShared refetches and compares, then write hands the profile to the
 * ProfileWriter. After each suspension, alive_ (cleared by the destructor) and generation_ (bumped
 * by open and close) decide whether a resumed coroutine may still touch the view.
 */
#include "friends/FriendRigsView.h"

#include "friends/CurvePreview.h"
#include "profiles/HeatModes.h"
#include "profiles/ProfileWriter.h"
#include "rig/RigFacade.h"
#include "social/DisplayFormats.h"

#include <QJsonArray>

#include <algorithm>

namespace vorpin::friends {
namespace {

// copied_ shows its text for this long; its callback repaints.
constexpr qint64 PROFILE_COPIED_MS = 2200; // the profile copied onto the rig
constexpr int PREVIEW_HEIGHT = 72;
const QString NOT_CONFIRMED = QStringLiteral("The device didn't confirm the write. Try again.");
const QString NO_LONGER_SHARED = QStringLiteral("This rig isn't shared with you any more.");
const QString CHANGED_MEANWHILE = QStringLiteral("This profile changed just now. Look it over and copy again.");

// Only share index 5 with a non-empty curve is summarised and listed point by point; any other
// profile falls back to temperature, hold and mode name.
bool isCustomWithPoints(const profiles::SharedProfile& p) {
    return p.modeIdx == 5 && p.customCurve && !p.customCurve->isEmpty();
}

// Takes its own copy and sorts it stably, so the stored curve keeps its order.
profiles::Curve sortedByTime(profiles::Curve curve) {
    std::stable_sort(curve.begin(), curve.end(), [](const auto& a, const auto& b) { return a.timeSecs < b.timeSecs; });
    return curve;
}

// An index outside HEAT_MODES is shown as "Steady" instead of reading past the table.
QString modeNameOfIndex(int shareIndex) {
    return shareIndex >= 0 && shareIndex < int(profiles::HEAT_MODES.size())
               ? profiles::HEAT_MODES[size_t(shareIndex)].name
               : QStringLiteral("Steady");
}

// Gives, for example, "Custom · 3 points · 45s", where the time is the last point's after sorting.
QString summaryOf(const profiles::SharedProfile& p) {
    if (isCustomWithPoints(p)) {
        const profiles::Curve points = sortedByTime(*p.customCurve);
        const auto n = points.size();
        return QStringLiteral("Custom · %1 %2 · %3s")
            .arg(n)
            .arg(n == 1 ? QStringLiteral("point") : QStringLiteral("points"))
            .arg(points.last().timeSecs);
    }
    return QStringLiteral("%1°F · %2s · %3").arg(p.temperature).arg(p.holdTime).arg(modeNameOfIndex(p.modeIdx));
}

QJsonArray pointsJson(const profiles::SharedProfile& p) {
    QJsonArray out;
    if (isCustomWithPoints(p))
        for (const profiles::CurvePoint& point : sortedByTime(*p.customCurve))
            out.append(QJsonObject{{QStringLiteral("time"), QStringLiteral("%1s").arg(point.timeSecs)},
                                   {QStringLiteral("temperature"), QStringLiteral("%1°F").arg(point.tempF)}});
    return out;
}

} // namespace

// copied_ calls back into this view, so it repaints when its timed text changes.
FriendRigsView::FriendRigsView(Friends& friends, rig::RigFacade& rig, profiles::ProfileWriter& writer,
                               Scheduler& scheduler, Hooks hooks)
    : friends_(friends), rig_(rig), writer_(writer), scheduler_(scheduler), hooks_(std::move(hooks)),
      copied_(scheduler, PROFILE_COPIED_MS, [this] { changed(); }) {}

// Coroutines hold their own copy of alive_ and check it after each co_await, so they stop before
// touching a destroyed view.
FriendRigsView::~FriendRigsView() {
    *alive_ = false;
}

// Replaces devices_ wholesale, which invalidates every pointer previously returned by device or
// profile. With no friend open, the list ends up empty.
void FriendRigsView::keepFriendsDevices(const QList<FriendDevice>& all) {
    devices_.clear();
    for (const FriendDevice& d : all)
        if (friend_ && d.ownerId == friend_->id)
            devices_ << d;
}

QCoro::Task<> FriendRigsView::open(FriendEntry friendEntry) {
    const auto alive = alive_;
    // Opening a friend cancels any earlier open or copy still waiting, because they compare their
    // saved generation with this one.
    const int generation = ++generation_;
    friend_ = std::move(friendEntry);
    loading_ = true;
    error_.reset();
    devices_.clear();
    expanded_.clear();
    picker_.reset();
    copying_.reset();
    copiedKey_.reset();
    copied_.clear();
    changed();
    auto listed = co_await friends_.listFriendDevices();
    if (!*alive || generation != generation_)
        co_return;
    loading_ = false;
    if (listed) {
        keepFriendsDevices(listed.value());
        // A single rig is expanded straight away.
        if (devices_.size() == 1)
            expanded_.insert(devices_.first().deviceId);
    } else {
        error_ = listed.error();
    }
    changed();
}

void FriendRigsView::close() {
    if (!friend_)
        return;
    // Bumping the generation makes a pending open or copy drop its result.
    ++generation_;
    friend_.reset();
    devices_.clear();
    changed();
}

const FriendDevice* FriendRigsView::device(const QString& deviceId) const {
    const auto found =
        std::find_if(devices_.cbegin(), devices_.cend(), [&](const FriendDevice& d) { return d.deviceId == deviceId; });
    // Returns a pointer into devices_, valid only until the list is next replaced.
    return found == devices_.cend() ? nullptr : &*found;
}

const profiles::DecodedProfile* FriendRigsView::profile(const QString& deviceId, int slot) const {
    const FriendDevice* d = device(deviceId);
    if (!d)
        return nullptr;
    const auto found = std::find_if(d->profiles.cbegin(), d->profiles.cend(),
                                    [&](const profiles::DecodedProfile& p) { return p.slot == slot; });
    return found == d->profiles.cend() ? nullptr : &*found;
}

void FriendRigsView::toggleDevice(const QString& deviceId) {
    if (!device(deviceId))
        return;
    // QSet::remove reports whether the id was present; if it was not, the id is added, which
    // toggles it.
    if (!expanded_.remove(deviceId))
        expanded_.insert(deviceId);
    changed();
}

void FriendRigsView::togglePicker(const QString& deviceId, int slot) {
    // While a copy runs, the picker is left as it is. Picking a different profile moves the single
    // picker there.
    if (!profile(deviceId, slot) || copying_)
        return;
    const ProfileKey key{deviceId, slot};
    if (picker_ == key)
        picker_.reset();
    else
        picker_ = key;
    changed();
}

// What the friend shares may have changed since the view loaded (the profile edited, the rig
// unpublished, the friendship ended): the copy goes ahead only with what is shared now.
QCoro::Task<std::optional<QString>> FriendRigsView::stillShared(QString deviceId, int slot) {
    const auto before = profile(deviceId, slot);
    // Copies the shown profile before the fetch, because keepFriendsDevices replaces the list that
    // `before` points into. A fetch error is passed on as text; then a vanished rig is reported
    // before a vanished or altered profile.
    const std::optional<profiles::DecodedProfile> shown = before ? std::optional(*before) : std::nullopt;
    auto listed = co_await friends_.listFriendDevices();
    if (!listed)
        co_return listed.error();
    keepFriendsDevices(listed.value());
    const auto now = profile(deviceId, slot);
    if (!device(deviceId))
        co_return NO_LONGER_SHARED;
    if (!now || !shown || !(*now == *shown))
        co_return CHANGED_MEANWHILE;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FriendRigsView::write(profiles::DecodedProfile shared, int toSlot) {
    const int index = shared.profile.modeIdx;
    // The curve is sent only for share index 5; the mode code is converted from the share index.
    profiles::ProfileImport import{
        .slot = toSlot,
        .temperature = shared.profile.temperature,
        .modeCode = profiles::modeCodeOfShareIndex(index),
        .holdTime = shared.profile.holdTime,
        .curve = index == 5 ? shared.profile.customCurve : std::nullopt,
    };
    const profiles::ProgressFn noProgress;
    // The writer reports a bool, and false becomes the "didn't confirm" text.
    const bool confirmed = co_await writer_.importProfile(std::move(import), noProgress);
    co_return confirmed ? std::nullopt : std::optional(NOT_CONFIRMED);
}

QCoro::Task<> FriendRigsView::copy(QString deviceId, int fromSlot, int toSlot) {
    // Refuses silently when no friend is open, a copy is already running, the target is not 1–5,
    // the rig is disconnected, or the source is unknown.
    if (!friend_ || copying_ || toSlot < 1 || toSlot > 5 || !rig_.getState().connected || !profile(deviceId, fromSlot))
        co_return;
    const auto alive = alive_;
    // The generation is read, not bumped, so starting a copy does not cancel an open in progress.
    const int generation = generation_;
    const ProfileKey key{deviceId, fromSlot};
    error_.reset();
    copying_ = key;
    changed();
    std::optional<QString> failure = co_await stillShared(deviceId, fromSlot);
    if (!*alive || generation != generation_)
        co_return;
    // The rig may disconnect during the fetch; that case is reported with the same text as an
    // unconfirmed write.
    if (!failure && !rig_.getState().connected)
        failure = NOT_CONFIRMED;
    if (!failure)
        failure = co_await write(*profile(deviceId, fromSlot), toSlot);
    if (!*alive || generation != generation_)
        co_return;
    copying_.reset();
    picker_.reset();
    error_ = failure;
    // Picker and busy state clear whether or not the copy worked; only success marks this profile
    // for the timed "Copied" label.
    if (!failure) {
        copiedKey_ = key;
        copied_.show(QStringLiteral("Copied"));
    }
    changed();
}

QJsonValue FriendRigsView::pickerJson(const ProfileKey& key) const {
    if (picker_ != key)
        return QJsonValue::Null;
    // The five buttons use the connected rig's own profile names. When the hook knows none, each
    // button is labelled only by its slot number.
    const auto names = hooks_.myProfileNames();
    QJsonArray buttons;
    for (int n = 1; n <= 5; ++n) {
        const auto name = names ? profileNameOf(*names, n) : std::nullopt;
        buttons.append(QJsonObject{
            {QStringLiteral("slot"), n},
            {QStringLiteral("name"), name ? QJsonValue(*name) : QJsonValue::Null},
            {QStringLiteral("tooltip"),
             name ? QStringLiteral("Profile %1: %2").arg(n).arg(*name) : QStringLiteral("Profile %1").arg(n)},
            {QStringLiteral("disabled"), copying_ == key},
        });
    }
    return QJsonObject{{QStringLiteral("label"), QStringLiteral("Copy into")}, {QStringLiteral("slots"), buttons}};
}

QJsonObject FriendRigsView::profileJson(const FriendDevice& device, const profiles::DecodedProfile& shared) const {
    const ProfileKey key{device.deviceId, shared.slot};
    const auto name = device.profileNames ? profileNameOf(*device.profileNames, shared.slot) : std::nullopt;
    const bool connected = rig_.getState().connected;
    QString copyLabel = connected ? QStringLiteral("Copy") : QStringLiteral("Connect first");
    // Precedence of the labels is the busy "…", then the timed "Copied" for the last profile
    // copied, then the connection state.
    if (copying_ == key)
        copyLabel = QStringLiteral("…");
    else if (copiedKey_ == key && copied_.text())
        copyLabel = *copied_.text();
    // The position of `device` in devices_, found by pointer difference, so `device` must be an
    // element of devices_. With the slot it gives a distinct gradient id, such as
    // "friend-curve-0-3".
    const auto index = &device - devices_.constData();
    const profiles::SharedProfile& p = shared.profile;
    return {
        {QStringLiteral("slot"), shared.slot},
        {QStringLiteral("name"), name.value_or(QStringLiteral("Profile %1").arg(shared.slot))},
        {QStringLiteral("named"), name.has_value()},
        {QStringLiteral("summary"), summaryOf(p)},
        {QStringLiteral("copyLabel"), copyLabel},
        {QStringLiteral("copyDisabled"), !connected || copying_.has_value()},
        {QStringLiteral("pickerOpen"), picker_ == key},
        {QStringLiteral("preview"),
         curvePreviewJson(profiles::modeCodeOfShareIndex(p.modeIdx), p.temperature, p.holdTime,
                          p.customCurve.value_or(profiles::Curve{}), PREVIEW_HEIGHT, true,
                          QStringLiteral("friend-curve-%1-%2").arg(index).arg(shared.slot))},
        {QStringLiteral("points"), pointsJson(p)},
        {QStringLiteral("picker"), pickerJson(key)},
    };
}

QJsonObject FriendRigsView::deviceJson(const FriendDevice& device) const {
    const QString model = social::modelLabel(device.deviceType);
    QString line =
        QStringLiteral("%1 cycles · %2").arg(device.totalCycles).arg(social::formatDuration(device.totalSeconds));
    if (const auto when = social::relativeTime(device.updatedAt, scheduler_.localDateTime()))
        line += QStringLiteral(" · ") + *when;
    const bool open = expanded_.contains(device.deviceId);
    const rig::RigState& state = rig_.getState();
    QJsonValue warning = QJsonValue::Null;
    // The hardware warning needs the rig expanded, a connected rig whose type is known, and a type
    // that differs from this rig's.
    if (open && state.connected && state.deviceType && *state.deviceType != device.deviceType)
        warning = QStringLiteral("This is a %1 and you're on a %2. Copying still works, but the settings were dialled "
                                 "in for different hardware.")
                      .arg(model, social::modelLabel(*state.deviceType));
    QJsonArray profiles;
    // Collapsed rigs send no profiles, which skips their previews.
    if (open)
        for (const profiles::DecodedProfile& shared : device.profiles)
            profiles.append(profileJson(device, shared));
    return {
        {QStringLiteral("id"), device.deviceId},
        {QStringLiteral("title"), device.nickname.value_or(model)},
        {QStringLiteral("line"), line},
        {QStringLiteral("open"), open},
        {QStringLiteral("warning"), warning},
        {QStringLiteral("decodeNote"),
         open && device.decodeError
             ? QJsonValue(QStringLiteral("Couldn't read this one (%1). It was probably shared by an "
                                         "older version of the app.")
                              .arg(*device.decodeError))
             : QJsonValue::Null},
        {QStringLiteral("profiles"), profiles},
    };
}

QJsonValue FriendRigsView::toJson() const {
    if (!friend_)
        return QJsonValue::Null;
    QJsonArray devices;
    for (const FriendDevice& d : devices_)
        devices.append(deviceJson(d));
    QJsonValue empty = QJsonValue::Null;
    // The empty text appears only when it cannot contradict the loading or error line.
    if (!loading_ && devices_.isEmpty() && !error_)
        empty = QStringLiteral("Nothing shared yet. They need Social on, profile publishing enabled, and a rig "
                               "connected at least once.");
    return QJsonObject{
        {QStringLiteral("title"), QStringLiteral("%1's rigs").arg(friend_->name)},
        {QStringLiteral("error"), error_ ? QJsonValue(*error_) : QJsonValue::Null},
        {QStringLiteral("loading"), loading_ ? QJsonValue(QStringLiteral("Loading rigs…")) : QJsonValue::Null},
        {QStringLiteral("empty"), empty},
        {QStringLiteral("devices"), devices},
    };
}

} // namespace vorpin::friends
