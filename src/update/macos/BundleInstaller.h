#pragma once

#include "runtime/Scheduler.h"
#include "update/PackageInstaller.h"

namespace vorpin::update {

// macOS: the package is a .tar.gz holding one .app bundle. It is unpacked beside the running
// bundle (same volume) and the two are swapped in one atomic rename, so a failure at any step
// leaves the installed application as it was.
class BundleInstaller final : public PackageInstaller {
public:
    BundleInstaller(Scheduler& scheduler, QString bundlePath);

    // The bundle that holds the running executable, or empty when it is not inside one.
    static QString runningBundle();

    QCoro::Task<Status> install(QString verifiedPackage) override;
    void restart() override;

private:
    Scheduler& scheduler_;
    QString bundlePath_;
};

} // namespace vorpin::update
