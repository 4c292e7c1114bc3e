/*
 * Sends every backend request through one lazily made network manager and waits for it on the
 * injected scheduler. makeRequest adds the project key, the bearer and the no-cache, no-redirect,
 * no-cookie attributes. send refuses an unsafe address, waits for the reply's finished signal or
 * the time limit, and answerOf turns the reply into status, body and headers. send keeps the sent
 * and in-flight counters itself.
 */
#include "social/BackendHttp.h"

#include "runtime/Completion.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace vorpin::social {
namespace {

QNetworkRequest makeRequest(const QUrl& url, const BackendSettings& settings, const QString& bearer,
                            const HttpRequest& request) {
    QNetworkRequest out(url);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    out.setTransferTimeout(0); // the scheduler's limit rules, so tests run it on virtual time
    const QByteArray key = settings.anonKey.toUtf8();
    out.setRawHeader("apikey", key);
    // An empty bearer sends the project key as the token, so anonymous calls still carry an
    // Authorization header.
    out.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? key : bearer.toUtf8()));
    out.setRawHeader("X-Client-Info", "vorpin-controller");
    // These are set after the defaults, so a request header with the same name replaces the
    // default one.
    for (const auto& [name, value] : request.headers)
        out.setRawHeader(name, value);
    return out;
}

HttpAnswer answerOf(QNetworkReply* reply) {
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    // An HTTP error status is an answer; only a missing one is a failure here.
    if (answer.status == 0)
        answer.failure = unreachableError(reply->errorString());
    return answer;
}

} // namespace

QByteArray HttpAnswer::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

BackendHttp::BackendHttp(BackendSettings settings, Scheduler& scheduler)
    : settings_(std::move(settings)), scheduler_(scheduler) {}

BackendHttp::~BackendHttp() = default;

QNetworkAccessManager& BackendHttp::network() {
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        // Replies are not deleted when they finish; send's cleanup deletes them, unless the
        // manager itself goes first.
        network_->setAutoDeleteReplies(false);
    }
    return *network_;
}

QCoro::Task<HttpAnswer> BackendHttp::send(HttpRequest request, QString bearer) {
    // Checked before the counters move, so a refused address never counts as sent.
    if (!isSafeBackendUrl(settings_.url)) {
        HttpAnswer refused;
        refused.failure = BackendError{QString::fromUtf8(UNSAFE_URL_TEXT), {}, {}, {}, 0};
        co_return refused;
    }
    const QUrl url(backendAddress(settings_, request.path), QUrl::StrictMode);
    ++sent_;
    ++inFlight_;
    // Runs when the coroutine frame ends by any path, including destruction; because it reaches
    // through this, this object must outlive the frame.
    const std::shared_ptr<void> ended(nullptr, [this](void*) { --inFlight_; });
    auto* body = new QBuffer;
    body->setData(request.body);
    body->open(QIODevice::ReadOnly);
    const QPointer<QNetworkReply> reply =
        network().sendCustomRequest(makeRequest(url, settings_, bearer, request), request.method, body);
    // Parented to the reply, the body buffer is deleted along with it.
    body->setParent(reply);
    // The network manager deletes its replies when it goes first; otherwise the reply goes here.
    const std::shared_ptr<void> cleanup(nullptr, [reply](void*) {
        if (reply)
            reply->deleteLater();
    });
    const Completion<bool> finished;
    // The reply is the connection's context, so the slot goes away with the reply.
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished.complete(true); });
    const std::optional<bool> outcome = co_await finished.waitFor(scheduler_, REQUEST_LIMIT_MS);
    if (!reply) {
        HttpAnswer gone;
        gone.failure = unreachableError(QStringLiteral("The request was cancelled."));
        co_return gone;
    }
    if (!outcome) {
        // Disconnected before abort, so the finished signal that abort emits no longer reaches the
        // completion.
        reply->disconnect();
        reply->abort();
        HttpAnswer late;
        late.failure = timeoutError();
        co_return late;
    }
    co_return answerOf(reply);
}

} // namespace vorpin::social
