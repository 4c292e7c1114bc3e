#include "ble/NotificationStream.h"

#include <algorithm>

namespace vorpin {

BleSubscription NotificationStream::listen(Listener listener) {
    const std::uint64_t id = nextId_++;
    entries_->push_back({id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<std::vector<Entry>> weak = entries_;
    return BleSubscription([weak, id] {
        if (auto entries = weak.lock())
            std::erase_if(*entries, [id](const Entry& e) { return e.id == id; });
    });
}

void NotificationStream::publish(const BleNotification& notification) const {
    if (entries_->size() == 1) { // the usual case: one forwarder, no copy of the list
        const auto listener = entries_->front().listener;
        (*listener)(notification);
        return;
    }
    // A listener may add or remove listeners while it runs.
    const std::vector<Entry> snapshot = *entries_;
    for (const Entry& entry : snapshot)
        (*entry.listener)(notification);
}

} // namespace vorpin
