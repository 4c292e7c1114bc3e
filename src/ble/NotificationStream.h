#pragma once

#include <QBluetoothUuid>
#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

namespace vorpin {

struct BleNotification {
    QBluetoothUuid service;
    QBluetoothUuid characteristic;
    QByteArray value;
};

// Keeps one listener on a stream for as long as it lives; destroying or reset()ting it
// removes the listener, also when the stream has already gone.
class BleSubscription {
public:
    BleSubscription() = default;
    BleSubscription(std::function<void()> remove) : remove_(std::move(remove)) {}
    BleSubscription(BleSubscription&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    BleSubscription& operator=(BleSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            remove_ = std::exchange(other.remove_, {});
        }
        return *this;
    }
    BleSubscription(const BleSubscription&) = delete;
    BleSubscription& operator=(const BleSubscription&) = delete;
    ~BleSubscription() { reset(); }

    void reset() {
        if (auto remove = std::exchange(remove_, {}))
            remove();
    }
    bool isActive() const { return static_cast<bool>(remove_); }

private:
    std::function<void()> remove_;
};

// A device's notifications, delivered synchronously to every listener in arrival order.
class NotificationStream {
public:
    using Listener = std::function<void(const BleNotification&)>;

    [[nodiscard]] BleSubscription listen(Listener listener);
    void publish(const BleNotification& notification) const;
    std::size_t listenerCount() const { return entries_->size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Listener> listener;
    };
    std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
    std::uint64_t nextId_ = 1;
};

} // namespace vorpin
