#pragma once

#include "ble/BleTransport.h"
#include "runtime/Completion.h"
#include "runtime/Scheduler.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <vector>

namespace vorpin::test {

// Stands in for the Bluetooth bridge on the virtual clock. Records every write and every call,
// and lets a test script the chooser, which rigs answer a connect, the scan, the firmware read
// and the next writes. Like the bridge, a device that goes away (dropLink or our own
// disconnect) calls the drop callback registered at its connect.
class FakeBleTransport final : public BleTransport {
public:
    static constexpr qint64 CONNECT_MS = 100;
    static constexpr qint64 DISCONNECT_MS = 20;
    static constexpr int DEFAULT_TIMEOUT_MS = 10000;

    explicit FakeBleTransport(Scheduler& clock) : clock_(clock) {}

    struct Write {
        QString deviceId;
        QString service;
        QString characteristic;
        QByteArray value;
        qint64 startedAt = 0;
    };
    std::vector<Write> writes;
    int inFlight = 0;
    int maxInFlight = 0;

    struct Call {
        QString op; // initialize, requestDevice, connect, disconnect, getDevices, startNotifications, ...
        QString deviceId;
        QStringList services;
        std::optional<int> timeoutMs;
        qint64 at = 0;
    };
    std::vector<Call> calls;

    // Scripting.
    QString initializeFailure;
    QString scanFailure;
    QString notifyFailure;
    QSet<QString> reachable;       // devices that accept a connect after CONNECT_MS
    QList<BleDevice> known;        // what getDevices answers
    QList<BleDevice> chooserPicks; // the chooser's next answers; cancelled when none is left
    qint64 chooserDelayMs = 0;
    struct Read {
        qint64 delayMs = 0;
        Result<QByteArray> value = Result<QByteArray>::ok(QByteArrayLiteral("V2-261202"));
    };
    std::deque<Read> reads; // the next firmware reads; then an immediate "V2-261202"

    // How the next write behaves; later writes take the following entries, then succeed at once.
    void nextWrite(qint64 delayMs, QString failure = {}) { behaviours_.push_back({delayMs, std::move(failure)}); }

    // The radio side.
    void dropLink(const QString& deviceId) {
        connected_.remove(deviceId);
        notifyHandler_ = nullptr;
        if (const DropCallback onDrop = drops_.take(deviceId))
            onDrop(deviceId);
    }
    void advertise(const QString& deviceId) {
        if (scanCallback_) {
            const ScanCallback callback = scanCallback_;
            callback(BleScanResult{BleDevice{deviceId, QStringLiteral("Rig")}, QStringLiteral("Rig"), -50, {}});
        }
    }
    void report(const QByteArray& bytes) {
        if (notifyHandler_) {
            const NotifyHandler handler = notifyHandler_;
            handler(bytes);
        }
    }

    // Inspection.
    bool isScanning() const { return static_cast<bool>(scanCallback_); }
    bool isConnected(const QString& deviceId) const { return connected_.contains(deviceId); }
    bool isSubscribed() const { return static_cast<bool>(notifyHandler_); }
    int count(const QString& op) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.op == op ? 1 : 0;
        return n;
    }
    std::vector<Call> callsOf(const QString& op) const {
        std::vector<Call> found;
        for (const Call& c : calls)
            if (c.op == op)
                found.push_back(c);
        return found;
    }
    QList<QByteArray> writtenFrames() const {
        QList<QByteArray> frames;
        for (const Write& w : writes)
            frames.append(w.value);
        return frames;
    }

    // The transport's calls (FakeBleTransport.cpp): each is recorded, then scripted as above.
    QCoro::Task<Status> write(QString deviceId, QString service, QString characteristic, QByteArray value) override;
    QCoro::Task<Status> initialize() override;
    QCoro::Task<Status> requestLEScan(QStringList services, ScanCallback onResult) override;
    QCoro::Task<> stopLEScan() override;
    QCoro::Task<Result<BleDevice>> requestDevice(QStringList services, QStringList optionalServices) override;
    QStringList lastOptionalServices;
    QCoro::Task<Status> connect(QString deviceId, DropCallback onDrop, std::optional<int> timeoutMs) override;
    QCoro::Task<> disconnect(QString deviceId) override;
    QCoro::Task<QList<BleDevice>> getDevices(QStringList deviceIds) override;
    QCoro::Task<Status> startNotifications(QString deviceId, QString service, QString characteristic,
                                           NotifyHandler handler) override;
    QCoro::Task<Status> stopNotifications(QString deviceId, QString service, QString characteristic) override;
    QCoro::Task<Result<QByteArray>> read(QString deviceId, QString service, QString characteristic) override;

private:
    struct Behaviour {
        qint64 delayMs = 0;
        QString failure;
    };

    void record(QString op, QString deviceId = {}, QStringList services = {}, std::optional<int> timeoutMs = {}) {
        calls.push_back({std::move(op), std::move(deviceId), std::move(services), timeoutMs, clock_.nowMs()});
    }

    Scheduler& clock_;
    std::deque<Behaviour> behaviours_;
    QHash<QString, DropCallback> drops_;
    QSet<QString> connected_;
    ScanCallback scanCallback_;
    NotifyHandler notifyHandler_;
};

} // namespace vorpin::test
