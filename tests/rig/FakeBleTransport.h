#pragma once

#include "ble/BleTransport.h"
#include "runtime/Scheduler.h"

#include <deque>
#include <vector>

namespace vorpin::test {

// Stands in for the Bluetooth bridge: records every write and lets a test make the next writes
// slow (on the virtual clock) or failing.
class FakeBleTransport final : public BleTransport {
public:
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

    // How the next write behaves; later writes take the following entries, then succeed at once.
    void nextWrite(qint64 delayMs, QString failure = {}) { behaviours_.push_back({delayMs, std::move(failure)}); }

    QList<QByteArray> writtenFrames() const {
        QList<QByteArray> frames;
        for (const Write& w : writes)
            frames.append(w.value);
        return frames;
    }

    QCoro::Task<Status> write(QString deviceId, QString service, QString characteristic, QByteArray value) override {
        writes.push_back({deviceId, service, characteristic, value, clock_.nowMs()});
        Behaviour behaviour;
        if (!behaviours_.empty()) {
            behaviour = behaviours_.front();
            behaviours_.pop_front();
        }
        maxInFlight = std::max(maxInFlight, ++inFlight);
        if (behaviour.delayMs > 0)
            co_await clock_.sleep(behaviour.delayMs);
        --inFlight;
        co_return behaviour.failure.isEmpty() ? Status::ok() : Status::fail(behaviour.failure);
    }

    // Not used by the code under test here.
    QCoro::Task<Status> initialize() override { co_return Status::ok(); }
    QCoro::Task<Status> requestLEScan(QStringList, ScanCallback) override { co_return unsupported(); }
    QCoro::Task<> stopLEScan() override { co_return; }
    QCoro::Task<Result<BleDevice>> requestDevice(QStringList, QStringList) override {
        co_return Result<BleDevice>::fail(QStringLiteral("User cancelled device chooser"));
    }
    QCoro::Task<Status> connect(QString, DropCallback, std::optional<int>) override { co_return unsupported(); }
    QCoro::Task<> disconnect(QString) override { co_return; }
    QCoro::Task<QList<BleDevice>> getDevices(QStringList) override { co_return QList<BleDevice>{}; }
    QCoro::Task<Status> startNotifications(QString, QString, QString, NotifyHandler) override {
        co_return unsupported();
    }
    QCoro::Task<Status> stopNotifications(QString, QString, QString) override { co_return unsupported(); }
    QCoro::Task<Result<QByteArray>> read(QString, QString, QString) override {
        co_return Result<QByteArray>::fail(QStringLiteral("not supported by this double"));
    }

private:
    struct Behaviour {
        qint64 delayMs = 0;
        QString failure;
    };
    static Status unsupported() { return Status::fail(QStringLiteral("not supported by this double")); }

    Scheduler& clock_;
    std::deque<Behaviour> behaviours_;
};

} // namespace vorpin::test
