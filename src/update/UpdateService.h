#pragma once

#include "runtime/Observers.h"
#include "runtime/Result.h"
#include "runtime/Scheduler.h"
#include "update/Minisign.h"
#include "update/UpdateManifest.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vorpin::update {

class PackageInstaller;

// How this platform updates: the host's updater downloads, verifies and installs (macOS,
// Windows); on Linux the user is sent to the package's download page.
enum class UpdatePath { HostUpdater, Manifest, None };

UpdatePath platformUpdatePath();
// The manifest's platform key of the running build ("darwin-aarch64", "windows-x86_64"...).
QString platformKey();

struct UpdateSettings {
    QString product; // the name a package's signed comment must give
    QUrl manifestUrl;
    QString publicKey; // Base64 text of the minisign public key file
    QString runningVersion;
    UpdatePath path = UpdatePath::None;
    QString platform;              // key of this build's package in the manifest
    bool allowLoopback = false;    // test builds only
    QString downloadFolder;        // where packages are kept until installed
    QString installedPackage = {}; // the kind of package this build was installed from (".deb")
};

// What the check found, as the update dialog shows it.
struct UpdateOffer {
    QString versionName;
    QString changelog;
    QString apkUrl; // "desktop" when the host's updater installs it, else the download address
    bool manual = false;
    QString note = {}; // how to install a download by hand; empty when the updater installs it
};

// The update dialog's state: the offer (none: no dialog) and the download's progress.
struct UpdateDialogState {
    std::optional<UpdateOffer> offer;
    bool downloading = false;
    int percent = 0;
};

inline constexpr qint64 UPDATE_CHECK_LIMIT_MS = 10000;
// A manifest is a few hundred bytes; anything near this is not one.
inline constexpr qint64 MANIFEST_MAX_BYTES = 64 * 1024;
// A download that receives nothing for this long has failed; the dialog must not stay stuck.
inline constexpr qint64 DOWNLOAD_STALL_LIMIT_MS = 30000;

// Checks once per run, holds at most one offer, and installs exactly the update it offered.
class UpdateService {
public:
    UpdateService(Scheduler& scheduler, QNetworkAccessManager& network, PackageInstaller* installer,
                  UpdateSettings settings);

    // The check at start. Every failure is silent: no offer.
    QCoro::Task<> checkOnce();
    // "Update": download, verify, install, restart. A failure returns the dialog to its offer.
    QCoro::Task<Status> install();
    // "Later", or a finished hand download: the offer is gone until the next start.
    void dismiss();

    const UpdateDialogState& state() const { return state_; }
    using ObserverId = Observers<const UpdateDialogState&>::Id;
    // Told after every change of the dialog's state, in the order the observers were added.
    ObserverId addObserver(std::function<void(const UpdateDialogState&)> observer) {
        return observers_.add(std::move(observer));
    }
    void removeObserver(ObserverId id) { observers_.remove(id); }

private:
    // What the offer promised, as its signature says: the download must be exactly this.
    struct PendingUpdate {
        QString url;
        MinisignSignature signature;
        qint64 size = 0;
    };

    Result<UpdateOffer> offerFrom(const QByteArray& manifestText);
    Result<PendingUpdate> signedPackage(const UpdateManifest& manifest) const;
    QCoro::Task<Status> downloadAndInstall(PendingUpdate pending);
    void setProgress(qint64 downloaded, qint64 total);
    void publish();

    Scheduler& scheduler_;
    QNetworkAccessManager& network_;
    PackageInstaller* installer_;
    UpdateSettings settings_;
    std::optional<MinisignPublicKey> key_;
    std::optional<PendingUpdate> pending_;
    UpdateDialogState state_;
    bool checked_ = false;
    Observers<const UpdateDialogState&> observers_;
};

} // namespace vorpin::update
