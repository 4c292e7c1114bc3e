/*
 * Sends command frames to the rig one at a time through a single draining coroutine. write() reads
 * the current link and appends the frame, with a Completion, to the shared pending deque. It
 * starts a drain when none is running. The drain pops frames in order, checks the target again,
 * awaits the transport write and completes each frame's Completion with the result. The destructor
 * clears the target source, so frames still queued complete false without being written.
 */
#include "rig/WriteQueue.h"

#include "runtime/Completion.h"
#include "runtime/Spawn.h"

#include <QDebug>

#include <deque>
#include <exception>

namespace vorpin::rig {

struct WriteQueue::State {
    State(BleTransport& t, TargetSource source) : transport(t), target(std::move(source)) {}

    struct Pending {
        QByteArray frame;
        quint64 link;
        Completion<bool> done;
    };

    BleTransport& transport;
    TargetSource target; // emptied when the queue is destroyed
    std::deque<Pending> pending;
    bool draining = false;

    // Checking the function first avoids calling a source the destructor has cleared, since
    // calling an empty std::function throws.
    std::optional<WriteTarget> currentTarget() const { return target ? target() : std::nullopt; }
};

WriteQueue::WriteQueue(BleTransport& transport, TargetSource target)
    : state_(std::make_shared<State>(transport, std::move(target))) {}

WriteQueue::~WriteQueue() {
    state_->target = nullptr;
}

QCoro::Task<bool> WriteQueue::write(QByteArray frame) {
    const std::optional<WriteTarget> target = state_->currentTarget();
    if (!target)
        co_return false;
    Completion<bool> done;
    // Completion copies share one state, so completing the queued copy resumes the wait below.
    state_->pending.push_back({std::move(frame), target->link, done});
    // While a drain runs, its loop picks up this frame, so a second drain is never started.
    if (!state_->draining)
        spawn(drain(state_), QStringLiteral("rig write queue"));
    co_return co_await done;
}

QCoro::Task<> WriteQueue::drain(std::shared_ptr<State> state) {
    state->draining = true;
    while (!state->pending.empty()) {
        State::Pending next = std::move(state->pending.front());
        state->pending.pop_front();
        bool written = false;
        const std::optional<WriteTarget> target = state->currentTarget();
        // A rig that reconnects keeps its id but gets a new link number, so a frame queued before
        // the reconnect is dropped here.
        if (target && target->link == next.link) {
            QString failure;
            try {
                const Status status = co_await state->transport.write(target->deviceId, target->service,
                                                                      target->characteristic, next.frame);
                written = status.isOk();
                failure = status.error();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            if (!written)
                qCritical().noquote() << "[BLE] write failed:" << failure;
        }
        next.done.complete(written); // may resume the writer right here
    }
    state->draining = false;
}

} // namespace vorpin::rig
