#pragma once

#include "profiles/ShareCode.h"
#include "profiles/TemperatureUnits.h"
#include "runtime/Observers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vorpin::profiles {

class ProfileWriter;

// The import side of the share dialog: the preview of a pasted code, which of its profiles go
// to which slot, and the import that writes them one after another. It lives for the run, so
// the dialog shows the same when it is opened again. Each profile's outcome is kept: one the
// rig did not confirm is named instead of ending in a plain "Done".
class ShareImporter {
public:
    explicit ShareImporter(ProfileWriter& writer) : writer_(writer) {}

    // Called after any change of what toJson shows.
    void addChangeObserver(std::function<void()> observer) { changed_.add(std::move(observer)); }

    // Decodes the trimmed text; resets the selection (all), the target slots (their own) and
    // the outcome. Ignored while an import runs.
    void preview(QStringView code);
    // Ignored while an import runs or for a slot the preview does not hold.
    void select(int slot, bool selected);
    // False for a target outside 1 to 5; ignored while an import runs.
    bool setTarget(int slot, int target);
    // Writes the selected profiles in slot order, each to its target slot. False, doing
    // nothing, while another import runs or when nothing is selected.
    QCoro::Task<bool> importSelected();

    bool importing() const { return importing_; }
    // {error, profiles (null before a preview): [{slot, detail, selected, target, saved}],
    // importing, finished, canImport, progress (percent), countText, subLine, summary}, with
    // the temperatures of the details in unit.
    QJsonObject toJson(TemperatureUnit unit) const;

private:
    struct Row {
        DecodedProfile decoded;
        bool selected = true;
        int target = 0;
        std::optional<bool> saved; // once its import finished
    };

    int selectedCount() const;
    QString summary() const;
    void publish() { changed_.notify(); }

    ProfileWriter& writer_;
    Observers<> changed_;
    std::optional<QString> error_;
    std::optional<QList<Row>> rows_;
    bool importing_ = false;
    bool finished_ = false;
    int completed_ = 0;
    QString subLine_;
};

} // namespace vorpin::profiles
