#pragma once

#include "runtime/Scheduler.h"
#include "social/BackendError.h"
#include "social/BackendSettings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vorpin::social {

// Every request to the backend ends within this limit, answered or not.
inline constexpr qint64 REQUEST_LIMIT_MS = 10000;

struct HttpRequest {
    QByteArray method = "GET";
    QString path; // from the origin, query included and already encoded ("/rest/v1/t?select=id")
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<BackendError> failure; // no answer: unreachable, timed out, refused address

    QByteArray header(const QByteArray& name) const;
};

// The one door to the network for REST, Auth and Functions: adds the project key and the
// bearer token, applies the time limit on the injected scheduler, never caches, never follows
// a redirect. Its network manager is made on the first request, so nothing touches the
// network before one is sent.
class BackendHttp {
public:
    BackendHttp(BackendSettings settings, Scheduler& scheduler);
    ~BackendHttp();

    // bearer: the user's access token, or empty for the project key.
    QCoro::Task<HttpAnswer> send(HttpRequest request, QString bearer);

    const BackendSettings& settings() const { return settings_; }
    // Requests sent so far (the no-traffic promise is tested with it), and those not ended yet.
    int sentCount() const { return sent_; }
    int inFlightCount() const { return inFlight_; }

private:
    QNetworkAccessManager& network();

    BackendSettings settings_;
    Scheduler& scheduler_;
    std::unique_ptr<QNetworkAccessManager> network_;
    int sent_ = 0;
    int inFlight_ = 0;
};

} // namespace vorpin::social
