#pragma once

#include "social/BackendSettings.h"

namespace vorpin {

// The backend settings of this build (AppConfig), overridden by the local stand-in's settings
// file while it runs (development builds only: published builds name no such file).
social::BackendSettings backendSettings();

} // namespace vorpin
