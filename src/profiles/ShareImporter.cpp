/*
 * Holds the state of the share-import dialog. preview decodes a code into rows, select and
 * setTarget edit those rows, and importSelected writes the selected rows one after another through
 * ProfileWriter. toJson renders the whole state for the page. Every change calls publish, so the
 * page can follow each step, including the per-write status lines. While importing_ is set,
 * preview, select and setTarget leave the rows alone and a second import returns false at once.
 */
#include "profiles/ShareImporter.h"

#include "profiles/ProfileLimits.h"
#include "profiles/ProfileWriter.h"
#include "profiles/ShareDetail.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>

namespace vorpin::profiles {
namespace {

const QString NO_PROFILES = QStringLiteral("No profiles found in this code");
const QString INVALID = QStringLiteral("Invalid code — check it was copied correctly");

QJsonValue orNull(const std::optional<bool>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

void ShareImporter::preview(QStringView code) {
    // The import loop holds indices into rows_ across awaits, so a new preview cannot replace
    // rows_ mid-run.
    if (importing_)
        return;
    // Clears the previous code's result and run state, so finished_ is reset and the dialog can
    // import again.
    error_.reset();
    rows_.reset();
    finished_ = false;
    completed_ = 0;
    subLine_.clear();
    // decodeShareCode fails only on fewer than 12 bytes; a valid code with no included slots gets
    // the separate message.
    const Result<QList<DecodedProfile>> decoded = decodeShareCode(code.trimmed());
    if (!decoded)
        error_ = INVALID;
    else if (decoded.value().isEmpty())
        error_ = NO_PROFILES;
    else {
        rows_.emplace();
        for (const DecodedProfile& profile : decoded.value())
            rows_->append(Row{.decoded = profile, .selected = true, .target = profile.slot, .saved = std::nullopt});
    }
    publish();
}

void ShareImporter::select(int slot, bool selected) {
    if (importing_ || !rows_)
        return;
    // The decoder emits each slot at most once, so this matches at most one row.
    for (Row& row : *rows_)
        if (row.decoded.slot == slot)
            row.selected = selected;
    publish();
}

bool ShareImporter::setTarget(int slot, int target) {
    // An out-of-range target is refused in every state. A valid one is accepted but ignored while
    // importing or before a preview.
    if (!isProfileNumber(target))
        return false;
    if (importing_ || !rows_)
        return true;
    for (Row& row : *rows_)
        if (row.decoded.slot == slot)
            row.target = target;
    publish();
    return true;
}

int ShareImporter::selectedCount() const {
    return rows_ ? int(std::count_if(rows_->begin(), rows_->end(), [](const Row& r) { return r.selected; })) : 0;
}

// The importer lives for the whole run, so it is still there after every write.
QCoro::Task<bool> ShareImporter::importSelected() {
    // selectedCount is 0 without rows, so every later dereference of rows_ has rows behind it.
    if (importing_ || selectedCount() == 0)
        co_return false;
    importing_ = true;
    finished_ = false;
    completed_ = 0;
    subLine_.clear();
    // Rows read as "not yet written" (null in the JSON) until their own write finishes.
    for (Row& row : *rows_)
        row.saved.reset();
    publish();
    // Every step line from the writer becomes subLine_ and is published at once.
    const ProgressFn progress = [this](const QString& line) {
        subLine_ = line;
        publish();
    };
    // Rows are in slot order (the decoder's); the list does not change while importing.
    for (qsizetype i = 0; i < rows_->size(); ++i) {
        // Unselected rows keep saved empty, so summary never lists them as failures.
        if (!(*rows_)[i].selected)
            continue;
        const DecodedProfile decoded = (*rows_)[i].decoded;
        const ShareImport target = shareImportOf(decoded.profile);
        // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
        ProfileImport profile{.slot = (*rows_)[i].target,
                              .temperature = decoded.profile.temperature,
                              .modeCode = target.modeCode,
                              .holdTime = decoded.profile.holdTime,
                              .curve = target.curve};
        // False means a write failed or the rig did not confirm; the loop still goes on to the
        // next row.
        const bool saved = co_await writer_.importProfile(std::move(profile), progress);
        (*rows_)[i].saved = saved;
        ++completed_;
        publish();
    }
    importing_ = false;
    finished_ = true;
    subLine_.clear();
    publish();
    // True once the run completes, even if some rows failed; the per-row results live in saved.
    co_return true;
}

// "Done", or which profiles the rig did not confirm.
QString ShareImporter::summary() const {
    if (!finished_ || !rows_)
        return {};
    QStringList failed;
    for (const Row& row : *rows_)
        if (row.saved == false)
            failed.append(row.target == row.decoded.slot
                              ? QStringLiteral("P%1").arg(row.decoded.slot)
                              : QStringLiteral("P%1 (to P%2)").arg(row.decoded.slot).arg(row.target));
    if (failed.isEmpty())
        return QStringLiteral("Done");
    return QStringLiteral("Done, but the rig did not confirm %1. Try %2 again.")
        .arg(failed.join(QStringLiteral(", ")), failed.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

QJsonObject ShareImporter::toJson(TemperatureUnit unit) const {
    QJsonArray profiles;
    if (rows_)
        for (const Row& row : *rows_)
            profiles.append(QJsonObject{{QStringLiteral("slot"), row.decoded.slot},
                                        {QStringLiteral("detail"), shareDetailText(row.decoded.profile, unit)},
                                        {QStringLiteral("selected"), row.selected},
                                        {QStringLiteral("target"), row.target},
                                        {QStringLiteral("saved"), orNull(row.saved)}});
    const int selected = selectedCount();
    return {{QStringLiteral("error"), error_ ? QJsonValue(*error_) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("profiles"), rows_ ? QJsonValue(profiles) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("importing"), importing_},
            {QStringLiteral("finished"), finished_},
            {QStringLiteral("canImport"), !importing_ && !finished_ && selected > 0},
            {QStringLiteral("progress"), selected ? completed_ * 100.0 / selected : 0.0},
            {QStringLiteral("countText"),
             completed_ > 0 ? QStringLiteral("%1 / %2").arg(completed_).arg(selected) : QString()},
            {QStringLiteral("subLine"), subLine_},
            {QStringLiteral("summary"), summary()}};
}

} // namespace vorpin::profiles
