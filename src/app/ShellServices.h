#pragma once

#include "runtime/Result.h"

#include <QString>

namespace vorpin {

// What the shell does for the page outside the window: open an address with the system's
// handler (only web, mail and phone addresses).
Status openExternalUrl(const QString& address);

} // namespace vorpin
