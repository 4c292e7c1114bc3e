// The updater against a real loopback HTTP server, on virtual time for its limits.
#include "update/UpdateService.h"

#include "runtime/VirtualScheduler.h"
#include "support/EventLoop.h"
#include "support/TaskProbe.h"
#include "update/LoopbackHttpServer.h"
#include "update/MinisignTool.h"
#include "update/PackageInstaller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace vorpin::update {
namespace {

const QString MANIFEST = QStringLiteral("/desktop/latest.json");
const QString PLATFORM = QStringLiteral("darwin-aarch64");
const QByteArray PACKAGE = QByteArrayLiteral("a signed application archive ").repeated(20000); // about 580 kB

class FakeInstaller final : public PackageInstaller {
public:
    QCoro::Task<Status> install(QString verifiedPackage) override {
        installed << MinisignTool::read(verifiedPackage);
        co_return Status::ok();
    }
    void restart() override { ++restarts; }

    QList<QByteArray> installed;
    int restarts = 0;
};

QJsonObject linuxManifest(const QString& version, const QString& url) {
    return QJsonObject{{QStringLiteral("version"), version},
                       {QStringLiteral("notes"), QStringLiteral("Faster curves.\nFewer bugs.")},
                       {QStringLiteral("pub_date"), QStringLiteral("2026-12-01T12:00:00Z")},
                       {QStringLiteral("linux"), QJsonObject{{QStringLiteral("url"), url}}}};
}

const QString PRODUCT = QStringLiteral("vorpin-controller");

// The signed comment a release of the package gets: product, version, platform and size.
QString releaseComment(const QString& version = QStringLiteral("1.5.0"), const QString& platform = PLATFORM,
                       qint64 size = PACKAGE.size()) {
    return QStringLiteral("%1 %2 %3 size=%4").arg(PRODUCT, version, platform).arg(size);
}

const QString PACKAGE_URL = QStringLiteral("https://downloads.vorpin.example/vorpin-controller_1.5.0_amd64.deb");

class UpdateServiceTest : public ::testing::Test {
protected:
    LoopbackHttpServer http;
    VirtualScheduler scheduler;
    QNetworkAccessManager network;
    FakeInstaller installer;
    MinisignTool publisher;
    QTemporaryDir downloads;
    std::vector<UpdateDialogState> published;

    void serve(const QString& path, const QByteArray& body, int status = 200) {
        http.on(path.toStdString(), [body, status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body.toStdString(), "application/json");
        });
    }
    void serveManifest(const QJsonObject& manifest) { serve(MANIFEST, QJsonDocument(manifest).toJson()); }

    // The package in pieces, with its size announced or not (chunked); a stalling server sends
    // the first piece and then nothing until the test releases it.
    void servePackageInPieces(const QString& path, bool announceSize, bool stall = false) {
        http.on(path.toStdString(), [this, announceSize, stall](const httplib::Request&, httplib::Response& response) {
            const auto piece = [this, stall](size_t offset, httplib::DataSink& sink) {
                const QByteArray bytes = PACKAGE.mid(qsizetype(offset), 65536);
                sink.write(bytes.constData(), size_t(bytes.size()));
                if (stall)
                    http.holdBack();
                return true;
            };
            if (announceSize) {
                response.set_content_provider(
                    size_t(PACKAGE.size()), "application/octet-stream",
                    [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
                return;
            }
            response.set_chunked_content_provider("application/octet-stream",
                                                  [piece](size_t offset, httplib::DataSink& sink) {
                                                      const bool more = piece(offset, sink);
                                                      if (offset + 65536 >= size_t(PACKAGE.size()))
                                                          sink.done();
                                                      return more;
                                                  });
        });
    }

    std::unique_ptr<UpdateService> service(UpdatePath path, bool allowLoopback = true,
                                           const QString& running = QStringLiteral("1.4.2")) {
        UpdateSettings settings{
            .product = PRODUCT,
            .manifestUrl = QUrl(http.url(MANIFEST)),
            .publicKey = publisher.publicKeySetting(),
            .runningVersion = running,
            .path = path,
            .platform = PLATFORM,
            .allowLoopback = allowLoopback,
            .downloadFolder = downloads.path(),
            .installedPackage = QStringLiteral(".deb"),
        };
        auto made = std::make_unique<UpdateService>(scheduler, network, &installer, settings);
        made->addObserver([this](const UpdateDialogState& state) { published.push_back(state); });
        return made;
    }

    static const UpdateDialogState& check(UpdateService& updates) {
        TaskProbe<void> probe(updates.checkOnce());
        processUntil([&] { return probe.done(); });
        return updates.state();
    }

    // A host-updater offer for the package at path, signed by signer.
    QJsonObject hostManifest(const QString& path, const QByteArray& signature) {
        return QJsonObject{
            {QStringLiteral("version"), QStringLiteral("1.5.0")},
            {QStringLiteral("notes"), QStringLiteral("New curves")},
            {QStringLiteral("platforms"),
             QJsonObject{
                 {PLATFORM, QJsonObject{{QStringLiteral("url"), http.url(path)},
                                        {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}}}}},
        };
    }

    QByteArray signedPackage(const QString& comment = releaseComment()) {
        return publisher.sign(publisher.write(QStringLiteral("package"), PACKAGE), comment);
    }

    Status install(UpdateService& updates) {
        TaskProbe<Status> probe(updates.install());
        processUntil([&] { return probe.done(); });
        return probe.value();
    }

    std::vector<int> percents() const {
        std::vector<int> seen;
        for (const auto& state : published)
            if (state.downloading)
                seen.push_back(state.percent);
        return seen;
    }
};

TEST_F(UpdateServiceTest, ManifestPathOffersANewerVersionForHandDownload) {
    serveManifest(linuxManifest(QStringLiteral("1.5.0"), PACKAGE_URL));
    const auto updates = service(UpdatePath::Manifest);
    const UpdateDialogState& state = check(*updates);
    ASSERT_TRUE(state.offer);
    EXPECT_EQ(state.offer->versionName, QStringLiteral("1.5.0"));
    EXPECT_EQ(state.offer->changelog, QStringLiteral("Faster curves.\nFewer bugs."));
    EXPECT_EQ(state.offer->apkUrl, PACKAGE_URL);
    EXPECT_TRUE(state.offer->manual);
    EXPECT_EQ(state.offer->note, QStringLiteral("Download the new .deb and install it the same way as before. Your "
                                                "settings carry over."))
        << "names what this build was installed from";
    ASSERT_EQ(published.size(), 1u);

    // One offer per run: "Later" drops it, and no second check happens.
    updates->dismiss();
    EXPECT_FALSE(updates->state().offer);
    const int requests = http.requests;
    check(*updates);
    EXPECT_EQ(http.requests, requests);
    EXPECT_FALSE(updates->state().offer);
}

TEST_F(UpdateServiceTest, NoOfferFromBadOrOldManifests) {
    QJsonObject noVersion = linuxManifest(QStringLiteral("1.5.0"), PACKAGE_URL);
    noVersion.remove(QStringLiteral("version"));
    QJsonObject numericVersion = linuxManifest(QStringLiteral("x"), PACKAGE_URL);
    numericVersion[QStringLiteral("version")] = 2;
    const struct {
        const char* what;
        QByteArray body;
        int status;
    } cases[] = {
        {"no version", QJsonDocument(noVersion).toJson(), 200},
        {"a version that is not text", QJsonDocument(numericVersion).toJson(), 200},
        {"no linux address", QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("1.5.0")}}).toJson(),
         200},
        {"a plain http download",
         QJsonDocument(linuxManifest("1.5.0", "http://downloads.vorpin.example/x.flatpak")).toJson(), 200},
        {"a javascript address", QJsonDocument(linuxManifest("1.5.0", "javascript:alert(1)")).toJson(), 200},
        {"an older version", QJsonDocument(linuxManifest("1.4.1", PACKAGE_URL)).toJson(), 200},
        {"the same version", QJsonDocument(linuxManifest("1.4.2", PACKAGE_URL)).toJson(), 200},
        {"a candidate of the same version", QJsonDocument(linuxManifest("1.4.2-rc1", PACKAGE_URL)).toJson(), 200},
        {"not JSON", QByteArrayLiteral("<html>maintenance</html>"), 200},
        {"a JSON list", QByteArrayLiteral("[]"), 200},
        {"a server error", QJsonDocument(linuxManifest("1.5.0", PACKAGE_URL)).toJson(), 500},
        {"not found", QJsonDocument(linuxManifest("1.5.0", PACKAGE_URL)).toJson(), 404},
    };
    for (const auto& c : cases) {
        serve(MANIFEST, c.body, c.status);
        const auto updates = service(UpdatePath::Manifest);
        EXPECT_FALSE(check(*updates).offer) << c.what;
    }
}

TEST_F(UpdateServiceTest, TheManifestIsAskedForWithoutCaching) {
    std::string cacheControl;
    http.on(MANIFEST.toStdString(), [&cacheControl](const httplib::Request& request, httplib::Response& response) {
        cacheControl = request.get_header_value("Cache-Control");
        response.set_content(QJsonDocument(linuxManifest("1.5.0", PACKAGE_URL)).toJson().toStdString(),
                             "application/json");
    });
    const auto updates = service(UpdatePath::Manifest);
    ASSERT_TRUE(check(*updates).offer);
    EXPECT_EQ(cacheControl, "no-cache");
}

TEST_F(UpdateServiceTest, ACheckSlowerThanTenSecondsGivesNoOffer) {
    http.on(MANIFEST.toStdString(), [this](const httplib::Request&, httplib::Response& response) {
        http.holdBack();
        response.set_content(QJsonDocument(linuxManifest("1.5.0", PACKAGE_URL)).toJson().toStdString(),
                             "application/json");
    });
    const auto updates = service(UpdatePath::Manifest);
    int repliesEnded = 0; // aborted or answered
    QObject::connect(&network, &QNetworkAccessManager::finished, [&repliesEnded] { ++repliesEnded; });
    TaskProbe<void> probe(updates->checkOnce());
    processUntil([this] { return http.isHolding(); });
    scheduler.advance(UPDATE_CHECK_LIMIT_MS - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(probe.done());
    scheduler.advance(1);
    processUntil([&] { return probe.done(); });
    EXPECT_FALSE(updates->state().offer);
    // The held answer goes out now; a reply still open would end only when it has arrived.
    http.release();
    processUntil([&] { return repliesEnded == 1; });
    EXPECT_FALSE(updates->state().offer) << "a late answer is not taken";
}

TEST_F(UpdateServiceTest, RedirectsAreFollowedOnlyToAllowedAddresses) {
    serve(QStringLiteral("/real.json"), QJsonDocument(linuxManifest("1.5.0", PACKAGE_URL)).toJson());
    const struct {
        QString target;
        bool offered;
    } cases[] = {
        {http.url(QStringLiteral("/real.json")), true},
        {QStringLiteral("ftp://127.0.0.1/real.json"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("http://updates.vorpin.example/real.json"), false},
    };
    for (const auto& c : cases) {
        http.on(MANIFEST.toStdString(),
                [target = c.target.toStdString()](const httplib::Request&, httplib::Response& response) {
                    response.set_redirect(target);
                });
        const auto updates = service(UpdatePath::Manifest);
        EXPECT_EQ(check(*updates).offer.has_value(), c.offered) << c.target.toStdString();
    }
}

TEST_F(UpdateServiceTest, LoopbackIsRefusedOutsideTestBuilds) {
    serveManifest(linuxManifest(QStringLiteral("1.5.0"), PACKAGE_URL));
    const auto updates = service(UpdatePath::Manifest, false);
    EXPECT_FALSE(check(*updates).offer);
    EXPECT_EQ(http.requests, 0);
}

TEST_F(UpdateServiceTest, HostPathNeedsThisPlatformsSignedPackage) {
    serveManifest(hostManifest(QStringLiteral("/package"), signedPackage()));
    auto updates = service(UpdatePath::HostUpdater);
    const UpdateDialogState& state = check(*updates);
    ASSERT_TRUE(state.offer);
    EXPECT_EQ(state.offer->apkUrl, QStringLiteral("desktop"));
    EXPECT_FALSE(state.offer->manual);
    EXPECT_EQ(state.offer->changelog, QStringLiteral("New curves"));

    QJsonObject otherPlatform = hostManifest(QStringLiteral("/package"), signedPackage());
    otherPlatform[QStringLiteral("platforms")] = QJsonObject{
        {QStringLiteral("windows-x86_64"), otherPlatform[QStringLiteral("platforms")].toObject()[PLATFORM]}};
    serveManifest(otherPlatform);
    updates = service(UpdatePath::HostUpdater);
    EXPECT_FALSE(check(*updates).offer);
}

TEST_F(UpdateServiceTest, InstallWithATotalSizeShowsProgressThenInstallsAndRestarts) {
    servePackageInPieces(QStringLiteral("/package"), true);
    serveManifest(hostManifest(QStringLiteral("/package"), signedPackage()));
    const auto updates = service(UpdatePath::HostUpdater);
    ASSERT_TRUE(check(*updates).offer);
    const Status installed = install(*updates);
    ASSERT_TRUE(installed) << installed.error().toStdString();
    ASSERT_EQ(installer.installed.size(), 1);
    EXPECT_EQ(installer.installed[0], PACKAGE);
    EXPECT_EQ(installer.restarts, 1);
    const std::vector<int> seen = percents();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(UpdateServiceTest, InstallWithoutATotalSizeStaysAtZeroPercent) {
    servePackageInPieces(QStringLiteral("/package"), false);
    serveManifest(hostManifest(QStringLiteral("/package"), signedPackage()));
    const auto updates = service(UpdatePath::HostUpdater);
    ASSERT_TRUE(check(*updates).offer);
    ASSERT_TRUE(install(*updates));
    ASSERT_EQ(installer.installed.size(), 1);
    EXPECT_EQ(installer.installed[0], PACKAGE);
    for (int percent : percents())
        EXPECT_EQ(percent, 0);
}

TEST_F(UpdateServiceTest, NothingIsInstalledUnlessTheSignatureVerifies) {
    MinisignTool stranger(QStringLiteral("stranger"));
    QByteArray changed = PACKAGE;
    changed[100] = 'X';
    const QByteArray good = signedPackage();
    const struct {
        const char* what;
        QByteArray served;
        QByteArray signature;
    } cases[] = {
        {"a changed byte", changed, good},
        {"a package of another release signed for this one",
         QByteArrayLiteral("an older vulnerable build ").repeated(PACKAGE.size() / 26 + 1).left(PACKAGE.size()), good},
    };
    for (const auto& c : cases) {
        serve(QStringLiteral("/package"), c.served);
        serveManifest(hostManifest(QStringLiteral("/package"), c.signature));
        const auto updates = service(UpdatePath::HostUpdater);
        ASSERT_TRUE(check(*updates).offer) << c.what;
        EXPECT_FALSE(install(*updates)) << c.what;
        EXPECT_TRUE(installer.installed.isEmpty()) << c.what;
        EXPECT_EQ(installer.restarts, 0) << c.what;
        // The dialog is back at its offer: buttons work again.
        EXPECT_TRUE(updates->state().offer) << c.what;
        EXPECT_FALSE(updates->state().downloading) << c.what;
    }
}

// The manifest itself is not signed: what the package's signature says decides. A compromised
// server offering an older signed package as "99.0", or another platform's, offers nothing.
TEST_F(UpdateServiceTest, ThePackagesSignedCommentMustNameThisProductVersionAndPlatform) {
    MinisignTool stranger(QStringLiteral("stranger"));
    const QByteArray good = signedPackage();
    QList<QByteArray> edited = good.split('\n');
    edited[2] = "trusted comment: " + releaseComment(QStringLiteral("99.0")).toUtf8();
    const struct {
        const char* what;
        QString manifestVersion;
        QByteArray signature;
        bool offered;
    } cases[] = {
        {"this release", QStringLiteral("1.5.0"), good, true},
        {"an older release offered as a newer one", QStringLiteral("99.0"), signedPackage(releaseComment("1.4.0")),
         false},
        {"a version that only starts the same", QStringLiteral("1.5.0"), signedPackage(releaseComment("1.5.0.1")),
         false},
        {"another platform's package", QStringLiteral("1.5.0"),
         signedPackage(releaseComment("1.5.0", QStringLiteral("darwin-x86_64"))), false},
        {"another product", QStringLiteral("1.5.0"),
         signedPackage(QStringLiteral("other-app 1.5.0 darwin-aarch64 size=%1").arg(PACKAGE.size())), false},
        {"the tool's default comment", QStringLiteral("1.5.0"),
         signedPackage(QStringLiteral("timestamp:1 file:package")), false},
        {"no size", QStringLiteral("1.5.0"), signedPackage(QStringLiteral("vorpin-controller 1.5.0 darwin-aarch64")),
         false},
        {"a size that is not a number", QStringLiteral("1.5.0"),
         signedPackage(QStringLiteral("vorpin-controller 1.5.0 darwin-aarch64 size=1e9")), false},
        {"a comment edited after signing", QStringLiteral("99.0"), edited.join('\n'), false},
        {"another key's signature", QStringLiteral("1.5.0"),
         stranger.sign(stranger.write(QStringLiteral("p"), PACKAGE), releaseComment()), false},
        {"a truncated signature", QStringLiteral("1.5.0"), good.left(good.size() / 2), false},
        {"the legacy whole-file form", QStringLiteral("1.5.0"),
         publisher.sign(publisher.write(QStringLiteral("package"), PACKAGE), releaseComment(), true), false},
    };
    for (const auto& c : cases) {
        QJsonObject manifest = hostManifest(QStringLiteral("/package"), c.signature);
        manifest[QStringLiteral("version")] = c.manifestVersion;
        serveManifest(manifest);
        const auto updates = service(UpdatePath::HostUpdater);
        EXPECT_EQ(check(*updates).offer.has_value(), c.offered) << c.what;
    }
    EXPECT_EQ(http.requests.load(), static_cast<int>(std::size(cases))) << "no package was fetched";
}

TEST_F(UpdateServiceTest, ADownloadLargerThanItsSignedSizeIsStopped) {
    const struct {
        const char* what;
        bool announceSize;
        qint64 signedSize;
        QString error;
    } cases[] = {
        {"announced larger", true, PACKAGE.size() - 100,
         QStringLiteral("The answer is larger than %1 bytes").arg(PACKAGE.size() - 100)},
        {"sent larger without an announced size", false, PACKAGE.size() - 100,
         QStringLiteral("The answer is larger than %1 bytes").arg(PACKAGE.size() - 100)},
        {"smaller than signed", true, PACKAGE.size() + 1,
         QStringLiteral("The download is not the size its signature gives")},
    };
    for (const auto& c : cases) {
        servePackageInPieces(QStringLiteral("/package"), c.announceSize);
        serveManifest(
            hostManifest(QStringLiteral("/package"), signedPackage(releaseComment("1.5.0", PLATFORM, c.signedSize))));
        const auto updates = service(UpdatePath::HostUpdater);
        ASSERT_TRUE(check(*updates).offer) << c.what;
        EXPECT_EQ(install(*updates).error(), c.error) << c.what;
        EXPECT_TRUE(installer.installed.isEmpty()) << c.what;
        EXPECT_FALSE(updates->state().downloading) << c.what;
    }
}

TEST_F(UpdateServiceTest, AnOversizedManifestIsNotRead) {
    QJsonObject manifest = linuxManifest(QStringLiteral("1.5.0"), PACKAGE_URL);
    manifest[QStringLiteral("notes")] = QString(MANIFEST_MAX_BYTES, QLatin1Char('n'));
    serveManifest(manifest);
    EXPECT_FALSE(check(*service(UpdatePath::Manifest)).offer);
    manifest[QStringLiteral("notes")] = QString(MANIFEST_MAX_BYTES - 200, QLatin1Char('n'));
    serveManifest(manifest);
    EXPECT_TRUE(check(*service(UpdatePath::Manifest)).offer) << "just under the cap";
}

TEST_F(UpdateServiceTest, AStalledDownloadFailsAndReturnsToTheOffer) {
    servePackageInPieces(QStringLiteral("/package"), true, true);
    serveManifest(hostManifest(QStringLiteral("/package"), signedPackage()));
    const auto updates = service(UpdatePath::HostUpdater);
    ASSERT_TRUE(check(*updates).offer);
    TaskProbe<Status> probe(updates->install());
    processUntil([&] { return updates->state().percent > 0; }); // the first piece arrived
    EXPECT_TRUE(updates->state().downloading);
    updates->dismiss();
    EXPECT_TRUE(updates->state().offer) << "the dialog cannot be closed while downloading";
    scheduler.advance(DOWNLOAD_STALL_LIMIT_MS - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(probe.done());
    scheduler.advance(1);
    processUntil([&] { return probe.done(); });
    EXPECT_FALSE(probe.value());
    EXPECT_FALSE(updates->state().downloading);
    EXPECT_TRUE(installer.installed.isEmpty());
}

TEST_F(UpdateServiceTest, InstallWithoutAPendingUpdateFails) {
    serveManifest(linuxManifest(QStringLiteral("1.5.0"), PACKAGE_URL));
    const auto updates = service(UpdatePath::Manifest);
    ASSERT_TRUE(check(*updates).offer);
    const Status installed = install(*updates);
    EXPECT_EQ(installed.error(), QStringLiteral("No update to install"));
    EXPECT_FALSE(updates->state().downloading);
    EXPECT_TRUE(installer.installed.isEmpty());
}

} // namespace
} // namespace vorpin::update
