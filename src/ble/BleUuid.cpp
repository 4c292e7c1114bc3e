/*
 * Checks a service or characteristic id text and turns it into a QBluetoothUuid, and writes ids
 * back in one lower-case form. parseBleUuid strips one pair of outer braces and asks problemWith
 * for the first defect. Only after that check does it add hyphens to a 32-digit form, so
 * QUuid::fromString always gets the 8-4-4-4-12 layout.
 */
#include "ble/BleUuid.h"

#include <QUuid>

namespace vorpin {
namespace {

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Zero-based indexes of the four hyphens in a 36-character id.
bool isHyphenPosition(qsizetype i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// Empty when the text is a well-formed id, else why not.
QString problemWith(const QString& digits) {
    if (digits.size() == 32) {
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (!isHexDigit(digits[i]))
                return QStringLiteral("invalid character '%1' at position %2").arg(digits[i]).arg(i + 1);
        }
        return {};
    }
    // Any length other than 32 or 36 is rejected before any character is looked at. For example,
    // 35 characters gives "found 35".
    if (digits.size() != 36)
        return QStringLiteral("invalid length: expected 36 characters (32 without hyphens), found %1")
            .arg(digits.size());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const QChar c = digits[i];
        if (isHyphenPosition(i) ? c == u'-' : isHexDigit(c))
            continue;
        // A hyphen in a digit slot, or anything else in a hyphen slot, means the groups are
        // misplaced. Other bad characters are reported with a 1-based position, so a 'g' at index
        // 0 is position 1.
        if (c == u'-' || isHyphenPosition(i))
            return QStringLiteral("invalid group lengths: expected 8-4-4-4-12 hexadecimal digits");
        return QStringLiteral("invalid character '%1' at position %2").arg(c).arg(i + 1);
    }
    return {};
}

} // namespace

Result<QBluetoothUuid> parseBleUuid(const QString& text) {
    QString digits = text;
    if (digits.startsWith(u'{') && digits.endsWith(u'}') && digits.size() >= 2)
        digits = digits.mid(1, digits.size() - 2);
    const QString problem = problemWith(digits);
    if (!problem.isEmpty())
        return Result<QBluetoothUuid>::fail(QStringLiteral("bad uuid %1: %2").arg(text, problem));
    // Characters 0-8, 8-12, 12-16, 16-20 and 20-32 become the five hyphenated groups.
    if (digits.size() == 32)
        digits = digits.left(8) + u'-' + digits.mid(8, 4) + u'-' + digits.mid(12, 4) + u'-' + digits.mid(16, 4) + u'-' +
                 digits.mid(20);
    return Result<QBluetoothUuid>::ok(QBluetoothUuid(QUuid::fromString(digits)));
}

QString bleUuidText(const QBluetoothUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

} // namespace vorpin
