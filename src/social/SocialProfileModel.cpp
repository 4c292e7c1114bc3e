/*
 * Holds the state of the profile screen and renders it as JSON: the selected section, the
 * display-name input and request, the privacy toggles, the stored recovery code and the delete
 * confirmation. Actions go through busy_, which tracks the running account call and its error, and
 * results leave the model through the hooks. Each coroutine keeps its own copy of the shared
 * alive_ flag and checks it after waiting, so a model destroyed mid-call is not touched. open also
 * checks a generation counter, so only the latest open applies its results.
 */
#include "social/SocialProfileModel.h"

#include "social/DisplayName.h"
#include "social/SocialAccount.h"

namespace vorpin::social {
namespace {

// The duration given to notice_ together with the scheduler; its callback calls changed().
constexpr qint64 NOTICE_MS = 2500;

struct SectionInfo {
    SocialProfileModel::Section section;
    const char* key;
    const char* label;
    const char* emptyText;
};

// The order here is the order of the section tabs in toJson.
const SectionInfo SECTIONS[] = {
    {SocialProfileModel::Section::Account, "account", "Account", ""},
    {SocialProfileModel::Section::Rigs, "rigs", "Rigs & Sync", "No rigs here yet."},
    {SocialProfileModel::Section::Friends, "friends", "Friends", ""},
    {SocialProfileModel::Section::Advanced, "advanced", "Advanced", "Nothing to set up here yet."},
};

const SectionInfo& infoOf(SocialProfileModel::Section section) {
    for (const SectionInfo& info : SECTIONS)
        if (info.section == section)
            return info;
    // A section missing from the table falls back to the first entry, Account.
    return SECTIONS[0];
}

// Every character but the group dashes hidden.
QString masked(const QString& code) {
    // Each character other than '-' becomes the same mask character, so the length and the
    // grouping stay visible: "AB-CD" keeps its dash between four masked characters.
    QString out = code;
    for (QChar& c : out)
        if (c != u'-')
            c = QChar(0x2022);
    return out;
}

} // namespace

QJsonArray privacyToggles(const SocialIdentity& identity, bool busy) {
    QJsonArray toggles;
    for (const PrivacyField& f : privacyFields()) {
        // The two naming choices are disabled while profile publishing is off, and every toggle is
        // disabled while busy; they still show their stored value.
        const bool needsProfiles = f.field == Privacy::ShowProfileNames || f.field == Privacy::ShowDeviceNames;
        toggles.append(QJsonObject{
            {QStringLiteral("key"), QLatin1String(f.key)},
            {QStringLiteral("label"), QString::fromUtf8(f.label)},
            {QStringLiteral("checked"), privacyValue(identity, f.field)},
            {QStringLiteral("disabled"), busy || (needsProfiles && !identity.publishProfiles)},
        });
    }
    return toggles;
}

SocialProfileModel::SocialProfileModel(SocialAccount& account, Scheduler& scheduler, Hooks hooks)
    : account_(account), hooks_(std::move(hooks)), busy_([this] { changed(); }),
      notice_(scheduler, NOTICE_MS, [this] { changed(); }),
      copied_(scheduler, COPIED_FEEDBACK_MS, [this] { changed(); }) {}

// Setting the shared flag to false makes coroutines still running, which hold their own copy, stop
// before touching this object.
SocialProfileModel::~SocialProfileModel() {
    *alive_ = false;
}

QCoro::Task<> SocialProfileModel::open() {
    const auto alive = alive_;
    // Each open takes a new generation, and results from an older open still running are dropped
    // at the check below.
    const int generation = ++generation_;
    section_ = Section::Account;
    busy_.clearError();
    notice_.clear();
    copied_.clear();
    nameRequest_.reset();
    nameInput_.clear();
    recoveryShown_ = false;
    deleteOpen_ = false;
    loading_ = true;
    // Any open overlay is closed before the reset state is shown.
    if (overlay_.close)
        overlay_.close();
    changed();
    // All start at once (tasks run until their first wait) and are awaited in turn: the rigs and
    // the friends load beside the name request and the stored code.
    std::optional<QCoro::Task<Status>> rigs;
    std::optional<QCoro::Task<Status>> friends;
    // Sections without a load hook are skipped and count as loaded.
    if (rigsSection_.load)
        rigs.emplace(rigsSection_.load());
    if (friendsSection_.load)
        friends.emplace(friendsSection_.load());
    auto requestLoad = account_.loadNameRequest();
    auto codeRead = account_.readRecoveryCode();
    auto request = co_await requestLoad;
    std::optional<QString> code = co_await codeRead;
    Status rigsLoaded = Status::ok();
    Status friendsLoaded = Status::ok();
    if (rigs)
        rigsLoaded = co_await std::move(*rigs);
    if (friends)
        friendsLoaded = co_await std::move(*friends);
    // The alive check comes first because generation_ can't be read once the model is gone.
    if (!*alive || generation != generation_)
        co_return;
    // Failures are passed to showError in turn: the name request, then the rigs, then the friends;
    // a failed request leaves nameRequest_ empty.
    if (request)
        nameRequest_ = request.value();
    else
        busy_.showError(request.error());
    if (!rigsLoaded)
        busy_.showError(rigsLoaded.error());
    if (!friendsLoaded)
        busy_.showError(friendsLoaded.error());
    // The stored code is taken as read even when the other loads failed.
    recoveryCode_ = std::move(code);
    loading_ = false;
    changed();
}

std::optional<SocialProfileModel::Section> SocialProfileModel::sectionFromKey(const QString& key) {
    for (const SectionInfo& info : SECTIONS)
        if (key == QLatin1String(info.key))
            return info.section;
    return std::nullopt;
}

void SocialProfileModel::selectSection(Section section) {
    section_ = section;
    changed();
}

void SocialProfileModel::setNameInput(const QString& text) {
    // Input beyond DISPLAY_NAME_MAX characters is cut off here, not rejected.
    nameInput_ = text.left(DISPLAY_NAME_MAX);
    changed();
}

std::optional<QString> SocialProfileModel::nameError() const {
    // Blank input shows no error; it only disables the request through canRequest.
    if (nameInput_.trimmed().isEmpty())
        return std::nullopt;
    return validateDisplayName(nameInput_);
}

bool SocialProfileModel::canRequest() const {
    return !nameInput_.trimmed().isEmpty() && !nameError() && !busy_.busy();
}

QCoro::Task<> SocialProfileModel::requestName() {
    if (!canRequest())
        co_return;
    const auto alive = alive_;
    // The name is copied before the await so that typing during the call doesn't change what is
    // sent.
    const QString name = nameInput_;
    auto request = [this, name] { return account_.requestDisplayName(name); };
    const auto stored = co_await busy_.run<NameRequest>(request);
    // On failure the input is kept, and the error stays with busy_.
    if (!*alive || !stored)
        co_return;
    nameRequest_ = *stored;
    nameInput_.clear();
    notice_.show(QStringLiteral("Sent for review."));
}

QCoro::Task<> SocialProfileModel::setPrivacy(Privacy field, bool value) {
    const auto alive = alive_;
    // Sends a change of this one field only.
    auto update = [this, field, value] { return account_.updatePrivacy(PrivacyChanges{{{field, value}}}); };
    const auto identity = co_await busy_.run<SocialIdentity>(update);
    // The new identity leaves through the hook; the model keeps no copy and reads it back through
    // hooks_.identity().
    if (*alive && identity)
        hooks_.identityChanged(*identity);
}

void SocialProfileModel::toggleRecoveryShown() {
    recoveryShown_ = !recoveryShown_;
    changed();
}

void SocialProfileModel::copyRecoveryCode() {
    // Without a stored code nothing is copied and nothing changes.
    if (recoveryCode_)
        copyWithFeedback(hooks_.copyText, *recoveryCode_, copied_, busy_,
                         QStringLiteral("Couldn't copy. Select it and copy by hand."));
}

QCoro::Task<> SocialProfileModel::signOut() {
    const auto alive = alive_;
    auto leave = [this] { return account_.signOutDevice(); };
    const bool done = co_await busy_.run(leave);
    // The signed-out hook runs only when the call succeeded and the model still exists.
    if (done && *alive) {
        hooks_.signedOut();
    }
}

void SocialProfileModel::openDelete() {
    deleteOpen_ = true;
    changed();
}

void SocialProfileModel::cancelDelete() {
    deleteOpen_ = false;
    changed();
}

QCoro::Task<> SocialProfileModel::confirmDelete() {
    const auto alive = alive_;
    auto erase = [this] { return account_.deleteAccount(); };
    const bool done = co_await busy_.run(erase);
    if (done && *alive) {
        // The dialog closes only on success; on failure it stays open while busy_ holds the error.
        deleteOpen_ = false;
        hooks_.signedOut();
    }
}

QJsonValue SocialProfileModel::recoveryJson() const {
    // Null when no code is stored; otherwise the text is masked unless shown, and the copy label
    // follows the copied_ feedback.
    if (!recoveryCode_)
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("text"), recoveryShown_ ? *recoveryCode_ : masked(*recoveryCode_)},
        {QStringLiteral("shown"), recoveryShown_},
        {QStringLiteral("toggleLabel"), recoveryShown_ ? QStringLiteral("Hide") : QStringLiteral("Show")},
        {QStringLiteral("copyLabel"), copied_.text().value_or(QStringLiteral("Copy"))},
    };
}

QJsonObject SocialProfileModel::accountJson() const {
    // With no identity the defaults are used: an empty name and every toggle off.
    const SocialIdentity identity = hooks_.identity().value_or(SocialIdentity{});
    const auto error = nameError();
    // The delete label shows progress whenever anything is busy while the dialog is open.
    return {
        {QStringLiteral("nameMessage"), displayNameMessage(identity, nameRequest_)},
        {QStringLiteral("nameInput"), nameInput_},
        {QStringLiteral("nameMaxLength"), DISPLAY_NAME_MAX},
        {QStringLiteral("nameError"), error ? QJsonValue(*error) : QJsonValue::Null},
        {QStringLiteral("canRequest"), canRequest()},
        {QStringLiteral("privacy"), privacyToggles(identity, busy_.busy())},
        {QStringLiteral("recovery"), recoveryJson()},
        {QStringLiteral("deleteOpen"), deleteOpen_},
        {QStringLiteral("deleteLabel"),
         busy_.busy() && deleteOpen_ ? QStringLiteral("Deleting…") : QStringLiteral("Yes, delete everything")},
    };
}

QJsonObject SocialProfileModel::toJson() const {
    QJsonArray sections;
    for (const SectionInfo& info : SECTIONS)
        sections.append(QJsonObject{{QStringLiteral("key"), QLatin1String(info.key)},
                                    {QStringLiteral("label"), QString::fromUtf8(info.label)},
                                    {QStringLiteral("selected"), info.section == section_},
                                    {QStringLiteral("badge"), info.section == Section::Friends && friendsSection_.badge
                                                                  ? friendsSection_.badge()
                                                                  : QJsonValue(QJsonValue::Null)}});
    const SectionInfo& current = infoOf(section_);
    const auto& identity = hooks_.identity();
    // Rigs, friends and the overlay render as null when their toJson hook is unset, and the title
    // is empty without an identity.
    return {
        {QStringLiteral("title"), identity ? identity->displayName : QString()},
        {QStringLiteral("loading"), loading_},
        {QStringLiteral("busy"), busy_.busy()},
        {QStringLiteral("error"), busy_.error() ? QJsonValue(*busy_.error()) : QJsonValue::Null},
        {QStringLiteral("notice"), notice_.text() ? QJsonValue(*notice_.text()) : QJsonValue::Null},
        {QStringLiteral("sections"), sections},
        {QStringLiteral("section"), QLatin1String(current.key)},
        {QStringLiteral("emptyText"), QString::fromUtf8(current.emptyText)},
        {QStringLiteral("account"), accountJson()},
        {QStringLiteral("rigs"), rigsSection_.toJson ? rigsSection_.toJson() : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("friends"), friendsSection_.toJson ? friendsSection_.toJson() : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("friendRigs"), overlay_.toJson ? overlay_.toJson() : QJsonValue(QJsonValue::Null)},
    };
}

} // namespace vorpin::social
