#pragma once

#include "update/PackageInstaller.h"

namespace vorpin::update {

// macOS: the package is a .tar.gz holding one .app bundle. It is unpacked beside the running
// bundle (same volume) and the two are swapped in one atomic rename, so a failure at any step
// leaves the installed application as it was.
class BundleInstaller final : public PackageInstaller {
public:
    explicit BundleInstaller(QString bundlePath);

    // The bundle that holds the running executable, or empty when it is not inside one.
    static QString runningBundle();

    Status install(const QString& verifiedPackage) override;
    void restart() override;

private:
    QString bundlePath_;
};

} // namespace vorpin::update
