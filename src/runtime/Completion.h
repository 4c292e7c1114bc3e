#pragma once

#include "runtime/Scheduler.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace vorpin {

// A one-shot value that a coroutine can wait for, filled by a callback (a Qt signal, a
// library job, a page answer). Copies share one state. The first complete() wins; later ones
// are ignored, so a signal that fires twice is harmless. The waiter resumes inside complete().
template <class T> class Completion {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        bool timedOut = false;
        Scheduler* scheduler = nullptr;
        Scheduler::TimerId timer = 0;
    };

public:
    Completion() : state_(std::make_shared<State>()) {}

    void complete(T value) const {
        if (state_->value || state_->timedOut)
            return;
        state_->value = std::move(value);
        if (state_->scheduler && state_->timer)
            state_->scheduler->cancel(state_->timer);
        if (auto waiter = std::exchange(state_->waiter, {}))
            waiter.resume();
    }

    bool isDone() const { return state_->value.has_value(); }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool await_ready() const { return state_->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state_->waiter = handle; }
        T await_resume() { return std::move(*state_->value); }

    private:
        std::shared_ptr<State> state_;
    };

    // Waits for the value with no time limit.
    Awaiter operator co_await() const { return Awaiter(state_); }

    class TimedAwaiter {
    public:
        TimedAwaiter(std::shared_ptr<State> state, Scheduler& scheduler, qint64 ms)
            : state_(std::move(state)), scheduler_(scheduler), ms_(ms) {}
        bool await_ready() const { return state_->value.has_value() || state_->timedOut; }
        void await_suspend(std::coroutine_handle<> handle) {
            state_->waiter = handle;
            state_->scheduler = &scheduler_;
            std::weak_ptr<State> weak = state_;
            state_->timer = scheduler_.callAfter(ms_, [weak] {
                auto state = weak.lock();
                if (!state || state->value)
                    return;
                state->timedOut = true;
                if (auto waiter = std::exchange(state->waiter, {}))
                    waiter.resume();
            });
        }
        // nullopt when the time limit passed first; a later complete() is then ignored.
        std::optional<T> await_resume() {
            if (state_->value)
                return std::move(*state_->value);
            return std::nullopt;
        }

    private:
        std::shared_ptr<State> state_;
        Scheduler& scheduler_;
        qint64 ms_;
    };

    // Waits at most ms on the given scheduler.
    TimedAwaiter waitFor(Scheduler& scheduler, qint64 ms) const { return TimedAwaiter(state_, scheduler, ms); }

private:
    std::shared_ptr<State> state_;
};

} // namespace vorpin
