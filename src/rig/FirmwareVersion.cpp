/*
 * Reads a six-digit firmware date and gives nullopt for any text it cannot read.
 */
#include "rig/FirmwareVersion.h"

#include <QStringView>

namespace vorpin::rig {

std::optional<int> firmwareDate(const std::optional<QString>& firmware) {
    if (!firmware)
        return std::nullopt;
    const qsizetype dash = firmware->indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    // Only the six characters after the first dash are read and anything after them is ignored;
    // "x-12345" fails for being too short.
    const QStringView piece = QStringView(*firmware).mid(dash + 1);
    constexpr int DIGITS = 6;
    if (piece.size() < DIGITS)
        return std::nullopt;
    int date = 0;
    for (int i = 0; i < DIGITS; ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        date = date * 10 + (c - u'0');
    }
    return date;
}

} // namespace vorpin::rig
