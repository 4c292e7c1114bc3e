#pragma once

#include "runtime/Completion.h"

#include <vector>

namespace vorpin::social {

// Any number of coroutines waiting for one outcome (a refresh in flight, the client being
// made): each waits on its own Completion, and finish() hands all of them the same value.
template <class T> class Waiters {
public:
    // A completion to co_await; filled by the next finish().
    Completion<T> join() {
        waiting_.emplace_back();
        return waiting_.back();
    }
    void finish(const T& value) {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (const auto& completion : waiting)
            completion.complete(value);
    }

private:
    std::vector<Completion<T>> waiting_;
};

} // namespace vorpin::social
