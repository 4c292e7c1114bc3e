#pragma once

#include "ble/BleAdapter.h"
#include "runtime/Scheduler.h"
#include "sim/SimRig.h"

#include <QRandomGenerator>

#include <map>
#include <memory>

namespace vorpin::sim {

// What scanning and connecting answer while the adapter is powered off (the library's words).
inline const QString POWERED_OFF_ERROR = QStringLiteral("Device is powered off");

// A simulated rig as the Bluetooth library sees it: its advertisement, its link, and the GATT
// layout of its model (the rig service with its write and notify characteristics, and the
// Device Information service with the firmware text). Link faults are injected here.
class SimPeripheral final : public BlePeripheral {
public:
    static constexpr qint64 CONNECT_MS = 120;
    static constexpr qint64 DISCOVER_MS = 80;
    static constexpr qint64 DISCONNECT_MS = 20;

    SimPeripheral(Scheduler& scheduler, QString deviceId, std::unique_ptr<SimRig> rig, int baseRssi);
    ~SimPeripheral() override;

    SimRig& rig() { return *rig_; }
    const SimRig& rig() const { return *rig_; }
    void setEventHandler(std::function<void(const BleAdapterEvent&)> handler) { onEvent_ = std::move(handler); }

    // BlePeripheral
    QString id() const override { return id_; }
    std::optional<BleAdvertisement> advertisement() const override;
    bool isConnected() const override { return connected_; }
    Completion<Status> connect() override;
    Completion<Status> discoverServices() override;
    QList<BleCharacteristic> characteristics() const override;
    Completion<Result<QByteArray>> read(const BleCharacteristic& characteristic) override;
    Completion<Status> write(const BleCharacteristic& characteristic, const QByteArray& value,
                             BleWriteType type) override;
    Completion<Status> setNotifications(const BleCharacteristic& characteristic, bool enabled) override;
    Completion<Status> disconnect() override;
    NotificationStream& notifications() override { return notifications_; }

    // Faults and the radio.
    bool inRange() const { return inRange_; }
    void setInRange(bool inRange); // leaving range loses the link
    void dropLink();               // loses the link as if the rig had gone out of range
    // The adapter's power: off ends the link and fails connects at once.
    void setRadioOn(bool on);
    // The rig turns every connect down (after the usual connect time).
    bool refusesConnects() const { return refuseConnects_; }
    void setRefuseConnects(bool refuse) { refuseConnects_ = refuse; }
    bool refusesWrites() const { return refuseWrites_; }
    void setRefuseWrites(bool refuse) { refuseWrites_ = refuse; }
    qint64 writeDelayMs() const { return writeDelayMs_; }
    void setWriteDelayMs(qint64 ms) { writeDelayMs_ = std::max<qint64>(0, ms); }
    void moveSignal(); // a new signal strength for the next advertisement
    bool isSubscribed() const { return subscribed_; }
    std::optional<BleWriteType> lastWriteType() const { return lastWriteType_; }

private:
    void later(qint64 delayMs, std::function<void()> fn);
    void finishConnect();
    void endLink();
    Completion<Status> pending(qint64 delayMs, std::function<Status()> work);

    Scheduler& scheduler_;
    QString id_;
    std::unique_ptr<SimRig> rig_;
    int baseRssi_;
    int rssi_;
    QRandomGenerator random_;
    BleCharacteristic write_;
    BleCharacteristic notify_;
    BleCharacteristic firmware_;
    QBluetoothUuid scanService_;
    bool inRange_ = true;
    bool radioOn_ = true;
    bool refuseConnects_ = false;
    bool refuseWrites_ = false;
    qint64 writeDelayMs_ = 0;
    bool connected_ = false;
    bool discovered_ = false;
    bool subscribed_ = false;
    quint64 linkEpoch_ = 0; // links so far; work scheduled on an older link is dropped
    std::optional<Completion<Status>> connecting_;
    std::map<quint64, Completion<Status>> waiting_; // operations the link owes an answer
    quint64 nextWaitingKey_ = 1;
    std::optional<BleWriteType> lastWriteType_;
    NotificationStream notifications_;
    std::function<void(const BleAdapterEvent&)> onEvent_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vorpin::sim
