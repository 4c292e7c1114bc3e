/*
 * Performs one GET for update downloads. httpGet checks the address, creates a shared Transfer
 * holding the reply, connects the reply's signals to it through weak pointers, arms the total and
 * stall timers, and awaits the Transfer's completion. Every ending goes through finish: the reply
 * finishing, a timer, the size cap, a refused redirect or the observer's refusal. The body is
 * collected only when no received callback is given.
 */
#include "update/HttpTransfer.h"

#include "runtime/Completion.h"
#include "update/UpdateAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace vorpin::update {
namespace {

QNetworkRequest uncachedRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Each redirect is checked against the address rules before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

// One running GET: the reply, what arrived, and the timers that may end it early.
struct Transfer {
    Transfer(Scheduler& s, TransferRules r, TransferObserver o) : scheduler(s), rules(r), observer(std::move(o)) {}

    Scheduler& scheduler;
    TransferRules rules;
    TransferObserver observer;
    QNetworkReply* reply = nullptr;
    Completion<Status> done;
    QByteArray body;
    qint64 receivedBytes = 0;
    bool started = false;
    Scheduler::TimerId totalTimer = 0;
    Scheduler::TimerId stallTimer = 0;

    // The first outcome wins; the reply is stopped so no more signals matter.
    void finish(Status outcome) {
        scheduler.cancel(totalTimer);
        scheduler.cancel(stallTimer);
        // The first flag is read before complete, so only the first outcome aborts the reply. If
        // the abort leads back here through replyFinished, done is already set and the reply isn't
        // aborted again.
        const bool first = !done.isDone();
        done.complete(std::move(outcome));
        if (first && reply && reply->isRunning())
            reply->abort();
    }

    // The stall timer restarts with every received piece; a limit of 0 or less turns it off.
    void armStallTimer(const std::shared_ptr<Transfer>& self) {
        if (rules.stallLimitMs <= 0)
            return;
        scheduler.cancel(stallTimer);
        // The timer holds only a weak pointer, so it never keeps a finished Transfer alive.
        std::weak_ptr<Transfer> weak = self;
        stallTimer = scheduler.callAfter(rules.stallLimitMs, [weak] {
            if (auto t = weak.lock())
                t->finish(Status::fail(QStringLiteral("The download stalled")));
        });
    }

    Status tooLarge() const {
        return Status::fail(QStringLiteral("The answer is larger than %1 bytes").arg(rules.maxBytes));
    }

    // Runs once, on the first final metadata or the first read. A declared Content-Length above
    // the cap fails before any body is read: with a cap of 1000, a length of 5000 fails here.
    void reportStart() {
        if (started)
            return;
        started = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (rules.maxBytes > 0 && length.isValid() && length.toLongLong() > rules.maxBytes)
            return finish(tooLarge());
        if (observer.started)
            observer.started(length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt);
    }

    void readAvailable(const std::shared_ptr<Transfer>& self) {
        if (done.isDone())
            return;
        reportStart();
        // reportStart may have just finished the transfer.
        if (done.isDone())
            return;
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty())
            return;
        receivedBytes += piece.size();
        // The counted total also covers an answer without a Content-Length or with a wrong one.
        // With a cap of 1000, pieces of 600 and 500 fail on the second piece.
        if (rules.maxBytes > 0 && receivedBytes > rules.maxBytes)
            return finish(tooLarge());
        armStallTimer(self);
        if (!observer.received)
            body += piece;
        else if (!observer.received(piece))
            finish(Status::fail(QStringLiteral("The download could not be stored")));
    }

    // Leftover bytes are read first. A network error then takes precedence over the status, and a
    // missing status reads as 0 and fails. If the transfer already ended, finish changes nothing.
    void replyFinished(const std::shared_ptr<Transfer>& self) {
        readAvailable(self);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError)
            finish(Status::fail(reply->errorString()));
        else if (status < 200 || status > 299)
            finish(Status::fail(QStringLiteral("The update server answered %1").arg(status)));
        else
            finish(Status::ok());
    }

    // Each redirect target must pass the same address rules as the first address, or the transfer
    // ends.
    void redirected(const QUrl& to) {
        if (isAllowedUpdateAddress(to, rules.allowLoopback))
            emit reply->redirectAllowed();
        else
            finish(Status::fail(QStringLiteral("Refused a redirect to %1").arg(to.toDisplayString())));
    }
};

// Every connection uses the reply as its context, and the Transfer is reached only through a weak
// pointer, so a signal after the Transfer is gone does nothing.
void watch(const std::shared_ptr<Transfer>& transfer) {
    QNetworkReply* reply = transfer->reply;
    std::weak_ptr<Transfer> weak = transfer;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
        // Metadata of a redirect answer is ignored, so started reports the final answer's length.
        if (auto t = weak.lock(); t && t->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                                  !t->reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            t->reportStart();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
        if (auto t = weak.lock())
            t->readAvailable(t);
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [weak](const QUrl& to) {
        if (auto t = weak.lock())
            t->redirected(to);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak] {
        if (auto t = weak.lock())
            t->replyFinished(t);
    });
}

} // namespace

QCoro::Task<Result<QByteArray>> httpGet(QNetworkAccessManager& network, Scheduler& scheduler, QUrl url,
                                        TransferRules rules, TransferObserver observer) {
    if (!isAllowedUpdateAddress(url, rules.allowLoopback))
        co_return Result<QByteArray>::fail(QStringLiteral("Refused the address %1").arg(url.toDisplayString()));
    auto transfer = std::make_shared<Transfer>(scheduler, rules, std::move(observer));
    transfer->reply = network.get(uncachedRequest(url));
    // Deletes the reply later when httpGet's frame ends, which is after the await.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(transfer->reply,
                                                                         [](QNetworkReply* r) { r->deleteLater(); });
    watch(transfer);
    if (rules.totalLimitMs > 0) {
        std::weak_ptr<Transfer> weak = transfer;
        transfer->totalTimer = scheduler.callAfter(rules.totalLimitMs, [weak] {
            if (auto t = weak.lock())
                t->finish(Status::fail(QStringLiteral("The update server did not answer in time")));
        });
    }
    // The stall timer also covers the wait for the first byte.
    transfer->armStallTimer(transfer);
    const Status outcome = co_await transfer->done;
    if (!outcome)
        co_return Result<QByteArray>::fail(outcome.error());
    // The body is empty when observer.received took the pieces.
    co_return Result<QByteArray>::ok(std::move(transfer->body));
}

} // namespace vorpin::update
