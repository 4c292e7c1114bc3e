/*
 * Supplies the integer field's rules: the digit limit while typing, and the value committed when
 * editing ends.
 */
#include "settings/NumberBox.h"

#include <algorithm>

namespace vorpin::settings {

int numberBoxMaxDigits(int highest) {
    // The sign is dropped, so both 100 and -100 allow 3 digits.
    return static_cast<int>(QString::number(std::abs(highest)).size());
}

std::optional<int> numberBoxCommit(const QString& text, int current, int lowest, int highest) {
    bool ok = false;
    const long long read = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Clamping happens in 64 bits before narrowing, so a long digit string becomes highest rather
    // than overflowing.
    const int value = static_cast<int>(std::clamp<long long>(read, lowest, highest));
    if (value == current)
        return std::nullopt;
    return value;
}

} // namespace vorpin::settings
