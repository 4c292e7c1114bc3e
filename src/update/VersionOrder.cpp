/*
 * Compares version strings as lists of whole numbers, padding the shorter list with zeros.
 */
#include "update/VersionOrder.h"

#include <QList>
#include <QStringList>

namespace vorpin::update {
namespace {

QList<qint64> versionParts(const QString& version) {
    // Keeps the text before the first "-", or the whole string when there is none.
    const QString release = version.section(QLatin1Char('-'), 0, 0);
    QList<qint64> parts;
    for (const QString& part : release.split(QLatin1Char('.'))) {
        bool ok = false;
        // Trimmed, so " 2" reads as 2; a part such as "rc1" or an empty part reads as 0.
        const qint64 number = part.trimmed().toLongLong(&ok);
        parts << (ok ? number : 0);
    }
    return parts;
}

} // namespace

bool isNewerVersion(const QString& a, const QString& b) {
    const QList<qint64> left = versionParts(a);
    const QList<qint64> right = versionParts(b);
    // For example, "2.0" against "1.9.9" is decided at the first part, 2 > 1; lists equal at every
    // position give false.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l > r;
    }
    return false;
}

} // namespace vorpin::update
