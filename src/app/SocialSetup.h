#pragma once

#include "social/BackendSettings.h"

#include <QString>

namespace vorpin {

// The backend's settings: the built-in ones, or the local stand-in's while its settings file
// exists. Builds with test hooks also take that file's path from VORPIN_BACKEND_SETTINGS, so a
// test can run its own stand-in beside the developer's.
social::BackendSettings backendSettings();

// Puts text on the system clipboard; false when there is no clipboard to take it.
bool copyToClipboard(const QString& text);

} // namespace vorpin
