#pragma once

#include "runtime/Result.h"
#include "runtime/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vorpin::update {

struct TransferRules {
    bool allowLoopback = false; // plain http to the loopback interface (test builds)
    qint64 totalLimitMs = 0;    // the whole transfer; 0 = none
    qint64 stallLimitMs = 0;    // without a byte received; 0 = none
    qint64 maxBytes = 0;        // the body may not be larger; 0 = no cap
};

// What a download reports while it runs. Without `received`, the body is collected and returned.
struct TransferObserver {
    std::function<void(std::optional<qint64> totalBytes)> started; // once, when the answer begins
    std::function<bool(const QByteArray& piece)> received;         // false stops the transfer
};

// GET of an update address, never from or into a cache. The address and every redirect must
// pass isAllowedUpdateAddress; a non-success answer, a refused redirect and the limits fail it.
QCoro::Task<Result<QByteArray>> httpGet(QNetworkAccessManager& network, Scheduler& scheduler, QUrl url,
                                        TransferRules rules, TransferObserver observer = {});

} // namespace vorpin::update
