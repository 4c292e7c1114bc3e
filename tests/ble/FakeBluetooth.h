/*
 * Backend hands out one shared Adapter, or nullptr when present is false. The Adapter's appear()
 * creates a Peripheral and reports it through the registered event handler. Each Peripheral
 * exposes its completions and counters as public fields, so a test can answer pending calls and
 * count connects, disconnects and writes.
 */
#pragma once

#include "ble/BleAdapter.h"

#include <QUuid>

// A Bluetooth library whose every answer the test gives by hand, for exact timing cases.
namespace fake {

using namespace vorpin;

// Goes through QUuid::fromString; text it cannot parse gives the null UUID.
inline QBluetoothUuid uuid(const char* text) {
    return QBluetoothUuid(QUuid::fromString(QLatin1String(text)));
}

inline const QBluetoothUuid SERVICE = uuid("0000aaaa-0000-1000-8000-00805f9b34fb");
inline const QBluetoothUuid ACKED = uuid("0000aaa1-0000-1000-8000-00805f9b34fb");   // declares write
inline const QBluetoothUuid UNACKED = uuid("0000aaa2-0000-1000-8000-00805f9b34fb"); // does not

class Peripheral final : public BlePeripheral {
public:
    explicit Peripheral(QString id) : id_(std::move(id)) {}

    QString id() const override { return id_; }
    std::optional<BleAdvertisement> advertisement() const override { return BleAdvertisement{}; }
    bool isConnected() const override { return connected; }
    // Each call replaces connecting with a fresh completion. With connectAnswer set, it is
    // completed at once; otherwise it stays pending for the test to complete. The connected flag
    // is left for the test to set.
    Completion<Status> connect() override {
        ++connects;
        connecting = {};
        if (connectAnswer)
            connecting.complete(*connectAnswer);
        return connecting;
    }
    Completion<Status> discoverServices() override {
        discovering = {};
        if (discoverAnswer)
            discovering.complete(*discoverAnswer);
        return discovering;
    }
    QList<BleCharacteristic> characteristics() const override {
        return {{SERVICE, ACKED, true}, {SERVICE, UNACKED, false}};
    }
    // Read and setNotifications never complete by themselves; reading and subscribing hold the
    // latest request for the test to answer.
    Completion<Result<QByteArray>> read(const BleCharacteristic&) override { return reading = {}; }
    // Every write is logged with its characteristic UUID and write type and succeeds at once, so
    // tests can check which type each characteristic was given.
    Completion<Status> write(const BleCharacteristic& c, const QByteArray&, BleWriteType type) override {
        writes << std::make_pair(c.uuid, type);
        Completion<Status> done;
        done.complete(Status::ok());
        return done;
    }
    Completion<Status> setNotifications(const BleCharacteristic&, bool) override { return subscribing = {}; }
    // Counts the request and succeeds at once without clearing connected.
    Completion<Status> disconnect() override {
        ++disconnects;
        Completion<Status> done;
        done.complete(Status::ok());
        return done;
    }
    NotificationStream& notifications() override { return stream; }

    bool connected = false;
    std::optional<Status> connectAnswer = Status::ok(); // nullopt: the test answers later
    std::optional<Status> discoverAnswer = Status::ok();
    Completion<Status> connecting, discovering, subscribing;
    Completion<Result<QByteArray>> reading;
    int connects = 0;
    int disconnects = 0;
    QList<std::pair<QBluetoothUuid, BleWriteType>> writes;
    NotificationStream stream;

private:
    QString id_;
};

class Adapter final : public BleAdapter {
public:
    void setEventHandler(EventHandler h) override { handler = std::move(h); }
    Status startScan() override {
        ++scanStarts;
        scanning = true;
        return Status::ok();
    }
    Status stopScan() override {
        scanning = false;
        return Status::ok();
    }
    QList<std::shared_ptr<BlePeripheral>> peripherals() const override {
        QList<std::shared_ptr<BlePeripheral>> list;
        for (const auto& p : seen)
            list << p;
        return list;
    }
    // Exact, case-sensitive id match over the peripherals seen so far; nullptr for an unknown id.
    std::shared_ptr<BlePeripheral> peripheral(const QString& id) const override {
        for (const auto& p : seen)
            if (p->id() == id)
                return p;
        return nullptr;
    }
    std::shared_ptr<Peripheral> appear(const QString& id) {
        seen << std::make_shared<Peripheral>(id);
        // With no handler registered, the peripheral is still listed, but no DeviceSeen event goes
        // out.
        if (handler)
            handler({BleAdapterEvent::Kind::DeviceSeen, id});
        return seen.last();
    }

    EventHandler handler;
    QList<std::shared_ptr<Peripheral>> seen;
    bool scanning = false;
    int scanStarts = 0;
};

class Backend final : public BleBackend {
public:
    std::shared_ptr<BleAdapter> firstAdapter() override { return present ? adapter : nullptr; }
    std::shared_ptr<Adapter> adapter = std::make_shared<Adapter>();
    bool present = true;
};

} // namespace fake
