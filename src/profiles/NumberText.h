#pragma once

#include <QStringView>

#include <optional>

namespace vorpin::profiles {

// Readers for typed and stored numbers that take the leading number of a text and ignore
// the rest ("45s" reads 45), after optional white space and a sign. nullopt when the text
// does not start with a number.

// Whole number: digits only ("12.7" reads 12).
std::optional<double> readLeadingInteger(QStringView text);
// Decimal number with a point: "12", "12.5", ".5", "12." (no exponent).
std::optional<double> readLeadingDecimal(QStringView text);

} // namespace vorpin::profiles
