#pragma once

#include "runtime/Result.h"

#include <QString>

namespace vorpin::update {

// The platform's part of the host-updater path: put a verified package in place of the running
// application, then start the new version. Only ever handed a package whose signature passed.
class PackageInstaller {
public:
    virtual ~PackageInstaller() = default;
    virtual Status install(const QString& verifiedPackage) = 0;
    virtual void restart() = 0;
};

} // namespace vorpin::update
