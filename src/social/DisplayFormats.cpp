/*
 * Formats device types, stored timestamps and durations for display; relativeTime builds on
 * parseTimestamp, which turns any accepted zone into a UTC moment.
 */
#include "social/DisplayFormats.h"

#include <QRegularExpression>

namespace vorpin::social {

QString modelLabel(const QString& deviceType) {
    if (deviceType == QLatin1String("switch2"))
        return QStringLiteral("Switch 2");
    if (deviceType == QLatin1String("switchgo"))
        return QStringLiteral("Switch Go");
    return deviceType;
}

std::optional<QDateTime> parseTimestamp(const QString& timestamp) {
    // Date, time, optional fraction (any number of digits), optional zone: Z, +hh, +hhmm, +hh:mm.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:\.(\d+))?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const QRegularExpressionMatch match = form.match(timestamp);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
    QString clock = match.captured(2);
    // "HH:mm" gets ":00" so one format parses both precisions, e.g. "14:05" becomes "14:05:00".
    if (clock.size() == 5)
        clock += QStringLiteral(":00");
    QTime time = QTime::fromString(clock, QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString fraction = match.captured(3);
    if (!fraction.isEmpty())
        time = time.addMSecs(fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt());
    const QString zone = match.captured(4);
    int offsetSecs = 0;
    if (!zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        // Dropping the sign and colon makes "+05:30", "+0530" and "+05" all plain digits; "+05:30"
        // then gives (5*60+30)*60 = 19800 s, negated for a leading "-".
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        // Offsets past 23:59 are refused here rather than handed to QDateTime.
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSecs = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const QDateTime moment(date, time, Qt::OffsetFromUTC, offsetSecs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

std::optional<QString> relativeTime(const QString& timestamp, const QDateTime& now) {
    const auto moment = parseTimestamp(timestamp);
    if (!moment)
        return std::nullopt;
    // Negative for a timestamp after `now`, which the first branch reports as "just now".
    const qint64 elapsedMs = moment->msecsTo(now);
    if (elapsedMs < 60000)
        return QStringLiteral("just now");
    // Integer division floors each unit: 119 s reads "1m ago", 90 minutes "1h ago".
    const qint64 minutes = elapsedMs / 60000;
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = hours / 24;
    if (days < 30)
        return QStringLiteral("%1d ago").arg(days);
    // Reached from 30 days on.
    return QStringLiteral("a while ago");
}

QString formatDuration(qint64 seconds) {
    if (seconds <= 0)
        return QStringLiteral("0m");
    // Exactly 3600 s gives "1h 0m"; 3660 s gives "1h 1m".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours > 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    if (minutes > 0)
        return QStringLiteral("%1m").arg(minutes);
    // Only durations under a minute get here, e.g. 45 gives "45s".
    return QStringLiteral("%1s").arg(seconds);
}

} // namespace vorpin::social
