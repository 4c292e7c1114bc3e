#pragma once

#include "runtime/Result.h"

#include <QBluetoothUuid>
#include <QString>

namespace vorpin {

// Parses a 128-bit service or characteristic id: 8-4-4-4-12 hexadecimal digits in any letter
// case, optionally in braces, or the 32 digits without hyphens. Fails with
// "bad uuid {text}: {reason}", {text} exactly as given.
Result<QBluetoothUuid> parseBleUuid(const QString& text);

// The one form ids are written in: lower-case, hyphenated, no braces.
QString bleUuidText(const QBluetoothUuid& uuid);

} // namespace vorpin
