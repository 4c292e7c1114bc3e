#pragma once

#include "ble/BleTransport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::rig {

// Where a frame goes: the linked rig and the write characteristic of its model.
struct WriteTarget {
    QString deviceId;
    QString service;
    QString characteristic;
    quint64 link = 0; // which link: a rig that reconnects keeps its id but gets a new number
};

// The one path of every command frame to the rig: at most one transport write in flight, frames
// written in the order they were queued, a failed write logged and the next one started. No
// retries and no time limit of its own.
class WriteQueue {
public:
    // Asked when a frame is queued and again when its turn comes: nullopt while no rig is linked.
    using TargetSource = std::function<std::optional<WriteTarget>()>;

    // The transport must outlive every write queued here.
    WriteQueue(BleTransport& transport, TargetSource target);
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // True once the transport has written the frame. False at once, queueing nothing, while no
    // rig is linked; false when the transport fails or the link it was queued for is gone by the
    // frame's turn (it is never written to a later link).
    QCoro::Task<bool> write(QByteArray frame);

private:
    struct State;
    static QCoro::Task<> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> state_; // shared with the draining coroutine, which may outlive us
};

} // namespace vorpin::rig
