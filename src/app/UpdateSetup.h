#pragma once

#include "app/DataPaths.h"
#include "update/PackageInstaller.h"
#include "update/UpdateService.h"

#include <memory>

namespace vorpin {

// The updater's settings of this build (AppConfig), with its data under the data folder.
update::UpdateSettings updateSettings(const DataPaths& paths);

// This platform's installer for the host-updater path; none where updates are downloaded by hand.
std::unique_ptr<update::PackageInstaller> makePackageInstaller(Scheduler& scheduler);

} // namespace vorpin
