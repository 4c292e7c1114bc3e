#pragma once

#include <QString>

#include <optional>

namespace vorpin::settings {

// The compact numeric field of the sheets. While typing it keeps digits only, at most as many
// as the highest value has; leaving it reads an integer.
int numberBoxMaxDigits(int highest);
// The value to commit: none when the text is unreadable or, clamped, equals the current value.
std::optional<int> numberBoxCommit(const QString& text, int current, int lowest, int highest);

} // namespace vorpin::settings
