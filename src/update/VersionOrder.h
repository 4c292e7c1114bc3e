#pragma once

#include <QString>

namespace vorpin::update {

// Is version a newer than b? Everything from the first "-" on is ignored, the rest is split at
// "." and compared part by part as whole numbers; a part that is not a number, or a missing
// part, counts as 0. So 1.2.10 > 1.2.9, 1.3 == 1.3.0 and 2.0.0-beta == 2.0.0.
bool isNewerVersion(const QString& a, const QString& b);

} // namespace vorpin::update
