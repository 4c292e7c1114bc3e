#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace vorpin::extras {

// Which seasonal decorations show.
struct Seasons {
    bool halloween = false;
    bool christmas = false;
    friend bool operator==(const Seasons&, const Seasons&) = default;
};

// Halloween is October and 1 November; Christmas is 1 to 26 December (the local date).
Seasons seasonsOn(const QDate& localDate);
// A forced season ("halloween", "christmas" or "none") decides alone; empty leaves it to the date.
Seasons seasonsFor(const QDate& localDate, const QString& forced);
QJsonObject toJson(const Seasons& seasons);

} // namespace vorpin::extras
