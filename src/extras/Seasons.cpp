/*
 * Decides which seasonal decorations show, either from the local date or from a forced choice, and
 * turns the result into JSON for the page.
 */
#include "extras/Seasons.h"

namespace vorpin::extras {

Seasons seasonsOn(const QDate& localDate) {
    const int month = localDate.month();
    const int day = localDate.day();
    // 31 October and 1 November give halloween; 26 December gives christmas, 27 December neither.
    return {.halloween = month == 10 || (month == 11 && day == 1), .christmas = month == 12 && day <= 26};
}

Seasons seasonsFor(const QDate& localDate, const QString& forced) {
    if (forced.isEmpty())
        return seasonsOn(localDate);
    // Any forced value other than the two names, such as "none", turns both off.
    return {.halloween = forced == QLatin1String("halloween"), .christmas = forced == QLatin1String("christmas")};
}

QJsonObject toJson(const Seasons& seasons) {
    return {{QStringLiteral("halloween"), seasons.halloween}, {QStringLiteral("christmas"), seasons.christmas}};
}

} // namespace vorpin::extras
