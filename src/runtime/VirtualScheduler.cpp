/*
 * Test scheduler that keeps timers in a map ordered by due time and then by id. A second map from
 * id to key lets cancel find a timer. Time moves only in advance, which runs every timer that
 * falls due on the way.
 */
#include "runtime/VirtualScheduler.h"

#include <algorithm>

namespace vorpin {

Scheduler::TimerId VirtualScheduler::callAfter(qint64 delayMs, std::function<void()> fn) {
    const TimerId id = nextId_++;
    // Negative delays count as zero. For example, at now 100 a delay of -5 gives due time 100,
    // ordered after earlier timers also due at 100.
    const Key key{now_ + std::max<qint64>(0, delayMs), id};
    queue_.emplace(key, std::move(fn));
    keys_.emplace(id, key);
    return id;
}

void VirtualScheduler::cancel(TimerId id) {
    auto it = keys_.find(id);
    if (it == keys_.end())
        return;
    queue_.erase(it->second);
    keys_.erase(it);
}

void VirtualScheduler::advance(qint64 ms) {
    const qint64 target = now_ + std::max<qint64>(0, ms);
    // Each timer is removed from both maps before it runs, and now_ is set to its due time. A
    // callback therefore sees its own time and may arm or cancel timers safely; a timer armed
    // within reach of target runs in this same loop.
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        auto node = queue_.extract(queue_.begin());
        keys_.erase(node.key().second);
        now_ = node.key().first;
        node.mapped()();
    }
    now_ = target;
}

bool VirtualScheduler::runNext() {
    if (queue_.empty())
        return false;
    // This jumps exactly to the earliest due time, so every other timer due at that same instant
    // runs too.
    advance(queue_.begin()->first.first - now_);
    return true;
}

} // namespace vorpin
