/*
 * Runs the updater: checkOnce fetches the manifest once per run and turns it into an offer, and
 * install downloads, verifies and hands the package to the platform's installer, pushing the
 * dialog state to observers after each change. On the Manifest path the offer is only a download
 * address; on the HostUpdater path offerFrom checks the package signature's trusted comment before
 * anything is downloaded and keeps what it promised in pending_, which install later downloads
 * against. The key is read once at construction; an unreadable key leaves key_ empty, and such a
 * build cannot install.
 */
#include "update/UpdateService.h"

#include "update/HttpTransfer.h"
#include "update/PackageInstaller.h"
#include "update/ReleaseComment.h"
#include "update/UpdateAddress.h"
#include "update/VersionOrder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace vorpin::update {
namespace {

// A key setting that fails to parse gives nullopt without its error; offerFrom then reports only
// that this build cannot install.
std::optional<MinisignPublicKey> readKey(const QString& setting) {
    auto key = parsePublicKeySetting(setting);
    if (!key)
        return std::nullopt;
    return std::move(key).value();
}

Result<MinisignSignature> readSignature(const QString& base64Text) {
    // AbortOnBase64DecodingErrors makes any non-Base64 character fail the decode instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64Text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Result<MinisignSignature>::fail(QStringLiteral("The signature is malformed"));
    return parseSignatureFile(decoded.decoded);
}

} // namespace

// Fixed at compile time by the target system.
UpdatePath platformUpdatePath() {
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return UpdatePath::HostUpdater;
#elif defined(Q_OS_LINUX)
    return UpdatePath::Manifest;
#else
    return UpdatePath::None;
#endif
}

QString platformKey() {
    const QString arch = QSysInfo::buildCpuArchitecture();
    // Qt reports ARM as "arm64"; it becomes "aarch64" to match keys such as "darwin-aarch64",
    // while names like "x86_64" pass unchanged.
    const QString cpu = arch == QLatin1String("arm64") ? QStringLiteral("aarch64") : arch;
#if defined(Q_OS_MACOS)
    return QStringLiteral("darwin-") + cpu;
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows-") + cpu;
#else
    return QStringLiteral("linux-") + cpu;
#endif
}

UpdateService::UpdateService(Scheduler& scheduler, QNetworkAccessManager& network, PackageInstaller* installer,
                             UpdateSettings settings)
    : scheduler_(scheduler), network_(network), installer_(installer), settings_(std::move(settings)),
      key_(readKey(settings_.publicKey)) {}

QCoro::Task<> UpdateService::checkOnce() {
    if (checked_ || settings_.path == UpdatePath::None)
        co_return;
    // Set before the first co_await, so a second call made while the fetch is pending returns at
    // once instead of fetching again.
    checked_ = true;
    auto fetch = httpGet(network_, scheduler_, settings_.manifestUrl,
                         TransferRules{.allowLoopback = settings_.allowLoopback,
                                       .totalLimitMs = UPDATE_CHECK_LIMIT_MS,
                                       .maxBytes = MANIFEST_MAX_BYTES});
    const Result<QByteArray> body = co_await fetch;
    // A failed transfer carries its error into the same log line as a refused manifest.
    const Result<UpdateOffer> offer = body ? offerFrom(body.value()) : Result<UpdateOffer>::fail(body.error());
    if (!offer) {
        qInfo().noquote() << "[update] no update:" << offer.error();
        co_return;
    }
    qInfo().noquote() << "[update] offering" << offer.value().versionName;
    // Only a valid offer changes the state; every failure above leaves it untouched, so no dialog
    // appears.
    state_.offer = offer.value();
    publish();
}

Result<UpdateOffer> UpdateService::offerFrom(const QByteArray& manifestText) {
    using Offer = Result<UpdateOffer>;
    const Result<UpdateManifest> read = parseManifest(manifestText);
    if (!read)
        return Offer::fail(read.error());
    const UpdateManifest& manifest = read.value();
    // For example, 1.5.0 against a running 1.4.9 is newer, while 1.5.0-beta against 1.5.0 is not.
    if (!isNewerVersion(manifest.version, settings_.runningVersion))
        return Offer::fail(QStringLiteral("%1 is not newer than %2").arg(manifest.version, settings_.runningVersion));
    const auto allowed = [this](const QString& url) {
        // StrictMode makes a malformed address invalid instead of corrected, so it is refused; an
        // empty linuxUrl is refused the same way.
        return isAllowedUpdateAddress(QUrl(url, QUrl::StrictMode), settings_.allowLoopback);
    };
    if (settings_.path == UpdatePath::Manifest) {
        if (!allowed(manifest.linuxUrl))
            return Offer::fail(QStringLiteral("no https download address for Linux"));
        const QString package =
            settings_.installedPackage.isEmpty() ? QStringLiteral("package") : settings_.installedPackage;
        // Here apkUrl holds the Linux download address and manual is true; pending_ stays empty,
        // so install on this path fails with "No update to install".
        return Offer::ok(
            {manifest.version, manifest.notes, manifest.linuxUrl, true,
             QStringLiteral("Download the new %1 and install it the same way as before. Your settings carry over.")
                 .arg(package)});
    }
    // Nothing could be installed without a key to check it against.
    if (!key_ || !installer_)
        return Offer::fail(QStringLiteral("this build cannot install updates"));
    const Result<PendingUpdate> package = signedPackage(manifest);
    if (!package)
        return Offer::fail(package.error());
    // The only place pending_ is set, so install downloads exactly what this check verified.
    pending_ = package.value();
    return Offer::ok({manifest.version, manifest.notes, QStringLiteral("desktop"), false, QString()});
}

// The manifest is not signed: only the package signature's trusted comment says which product,
// version and platform it was made for. Anything else there (an older signed package offered
// as a new version, another platform's) is refused before a byte is downloaded.
Result<UpdateService::PendingUpdate> UpdateService::signedPackage(const UpdateManifest& manifest) const {
    using Pending = Result<PendingUpdate>;
    // Only the entry under this build's own platform key is considered.
    const auto package = manifest.platforms.constFind(settings_.platform);
    if (package == manifest.platforms.cend() ||
        !isAllowedUpdateAddress(QUrl(package->url, QUrl::StrictMode), settings_.allowLoopback))
        return Pending::fail(QStringLiteral("no signed https package for %1").arg(settings_.platform));
    const Result<MinisignSignature> signature = readSignature(package->signature);
    if (!signature)
        return Pending::fail(signature.error());
    // The signature over the trusted comment must hold before the comment's words are believed.
    if (const Status comment = verifyTrustedComment(*key_, signature.value()); !comment)
        return Pending::fail(comment.error());
    const std::optional<ReleaseComment> release = parseReleaseComment(signature.value().trustedComment);
    // All three must match exactly: a signed 1.4.0 package listed under version 1.5.0 fails on the
    // version, and another platform's package fails on the platform.
    if (!release || release->product != settings_.product || release->version != manifest.version ||
        release->platform != settings_.platform)
        return Pending::fail(QStringLiteral("the package's signed comment does not name %1 %2 %3")
                                 .arg(settings_.product, manifest.version, settings_.platform));
    // The signed size becomes both the download's byte limit and the exact length it must reach.
    return Pending::ok({package->url, signature.value(), release->size});
}

QCoro::Task<Status> UpdateService::install() {
    // A second press while downloading is refused, so two downloads never run at once.
    if (state_.downloading)
        co_return Status::fail(QStringLiteral("The update is already downloading"));
    state_.downloading = true;
    state_.percent = 0;
    publish();
    // Kept when pending_ is empty, e.g. after a Manifest-path offer or a dismiss.
    Status outcome = Status::fail(QStringLiteral("No update to install"));
    if (pending_) {
        auto run = downloadAndInstall(*pending_);
        outcome = co_await run;
    }
    // On failure downloading and percent are reset while the offer stays, so the dialog returns to
    // it; on success the state stays downloading because restart follows.
    if (!outcome) {
        qInfo().noquote() << "[update] install failed:" << outcome.error();
        state_.downloading = false;
        state_.percent = 0;
        publish();
    }
    co_return outcome;
}

QCoro::Task<Status> UpdateService::downloadAndInstall(PendingUpdate pending) {
    QDir().mkpath(settings_.downloadFolder);
    // A QTemporaryDir, so the folder and the package in it are removed when this coroutine
    // finishes, whatever its outcome.
    QTemporaryDir folder(QDir(settings_.downloadFolder).filePath(QStringLiteral("update-XXXXXX")));
    QFile file(folder.filePath(QStringLiteral("package")));
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        co_return Status::fail(QStringLiteral("The update could not be stored"));

    qint64 downloaded = 0;
    qint64 total = 0;
    // The callbacks capture locals by reference; this holds because the transfer is awaited inside
    // this same frame.
    TransferObserver observer{
        .started = [&](std::optional<qint64> size) { total = size.value_or(0); },
        .received =
            [&](const QByteArray& piece) {
                // A short write returns false to the transfer instead of counting the piece.
                if (file.write(piece) != piece.size())
                    return false;
                downloaded += piece.size();
                setProgress(downloaded, total);
                return true;
            },
    };
    // A stall limit rather than a total limit, since a large package may take long; maxBytes is
    // the signed size, so a larger body is refused.
    auto download = httpGet(network_, scheduler_, QUrl(pending.url, QUrl::StrictMode),
                            TransferRules{.allowLoopback = settings_.allowLoopback,
                                          .stallLimitMs = DOWNLOAD_STALL_LIMIT_MS,
                                          .maxBytes = pending.size},
                            std::move(observer));
    const Result<QByteArray> received = co_await download;
    file.close();
    if (!received)
        co_return Status::fail(received.error());
    // Catches a body that ended early without a transfer error.
    if (downloaded != pending.size)
        co_return Status::fail(QStringLiteral("The download is not the size its signature gives"));
    // The file is closed before verification, and the installer only ever sees a path that passed
    // it.
    if (const Status verified = verifyFile(*key_, pending.signature, file.fileName()); !verified)
        co_return verified;
    auto installing = installer_->install(file.fileName());
    if (const Status installed = co_await installing; !installed)
        co_return installed;
    // Reached only after a successful install.
    installer_->restart();
    co_return Status::ok();
}

void UpdateService::dismiss() {
    // Refused while downloading, or when there is no offer to dismiss.
    if (state_.downloading || !state_.offer)
        return;
    state_.offer.reset();
    pending_.reset();
    publish();
}

// k = round(downloaded / total * 100); 0 while the total is unknown.
void UpdateService::setProgress(qint64 downloaded, qint64 total) {
    // For example, 24106505 of 48213011 bytes gives 49.99999…, which rounds to 50; the min caps it
    // at 100 if more arrives than was announced.
    const int percent = total > 0 ? static_cast<int>(std::lround(std::min(100.0, 100.0 * downloaded / total))) : 0;
    // Publishing only when the whole percent changes keeps notifications to at most about a
    // hundred per download.
    if (percent == state_.percent)
        return;
    state_.percent = percent;
    publish();
}

void UpdateService::publish() {
    // Observers receive the whole state, not just what changed.
    observers_.notify(state_);
}

} // namespace vorpin::update
