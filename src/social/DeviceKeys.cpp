/*
 * Turns a rig's serial and its name into short salted keys: each input is normalized, prefixed
 * with its own salt, hashed with sha256Hex and cut to its first 16 characters, and blank input
 * gives no key at all.
 */
#include "social/DeviceKeys.h"

#include "social/RecoveryCode.h"

#include <QRegularExpression>

namespace vorpin::social {
namespace {

constexpr int KEY_LENGTH = 16;
const QString SERIAL_SALT = QStringLiteral("vezovu-plates-q7:");
const QString NAME_SALT = QStringLiteral("vezovu-gadget-k3:");

} // namespace

std::optional<QString> serialFingerprint(const std::optional<QString>& serial) {
    // A missing serial reads as empty; uppercasing and trimming make "ab12 " and "AB12" give the
    // same key.
    const QString cleaned = serial.value_or(QString()).trimmed().toUpper();
    if (cleaned.isEmpty())
        return std::nullopt;
    return QStringLiteral("s:") + sha256Hex(SERIAL_SALT + cleaned).left(KEY_LENGTH);
}

std::optional<QString> deviceFingerprint(const std::optional<QString>& name, const QString& type) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString cleaned = name.value_or(QString()).trimmed().toLower();
    if (cleaned.isEmpty())
        return std::nullopt;
    cleaned.replace(spaces, QStringLiteral(" "));
    // The type sits between the salt and the name, so the same name hashes differently under
    // different types.
    return sha256Hex(NAME_SALT + type + u':' + cleaned).left(KEY_LENGTH);
}

} // namespace vorpin::social
