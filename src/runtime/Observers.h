#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vorpin {

// A list of callbacks told of the same thing, in the order they were added. A callback may
// add or remove observers, or cause another notification, while it is being told: each
// notification runs over the list as it was when it started. Callbacks are shared, not copied,
// so a callback that keeps state of its own (a mutable lambda) keeps it across notifications.
template <class... Args> class Observers {
public:
    using Callback = std::function<void(Args...)>;
    using Id = quint64;

    Id add(Callback callback) {
        const Id id = nextId_++;
        list_.emplace_back(id, std::make_shared<const Callback>(std::move(callback)));
        return id;
    }
    void remove(Id id) {
        std::erase_if(list_, [id](const auto& entry) { return entry.first == id; });
    }
    void notify(const Args&... args) const {
        const auto list = list_;
        for (const auto& entry : list)
            (*entry.second)(args...);
    }
    bool empty() const { return list_.empty(); }

private:
    std::vector<std::pair<Id, std::shared_ptr<const Callback>>> list_;
    Id nextId_ = 1;
};

} // namespace vorpin
