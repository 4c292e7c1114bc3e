#pragma once

#include "runtime/Result.h"

#include <QCoroTask>
#include <QString>

namespace vorpin::update {

// The platform's part of the host-updater path: put a verified package in place of the running
// application, then start the new version. Only ever handed a package whose signature passed.
// Installing may take long (unpacking a bundle): it runs without holding up the event loop.
class PackageInstaller {
public:
    virtual ~PackageInstaller() = default;
    virtual QCoro::Task<Status> install(QString verifiedPackage) = 0;
    virtual void restart() = 0;
};

} // namespace vorpin::update
