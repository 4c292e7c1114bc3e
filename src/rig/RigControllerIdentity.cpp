/*
 * Reads and writes the rig's user-set name. A non-empty chooser name wins and is stored under the
 * model's key; otherwise the stored name is returned. Setting a name sends two frames spaced
 * FRAME_SPACING_MS apart. The second frame is dropped if the controller is gone or the link
 * changed during the pause.
 */
#include "rig/RigController.h"

#include <QPointer>

namespace vorpin::rig {

QString RigController::storedNameKey() const {
    return deviceNameKey(deviceType_);
}

std::optional<QString> RigController::getDeviceName() {
    const QString key = storedNameKey();
    // A chooser name that is only whitespace trims to empty and falls through to the stored name.
    if (const std::optional<QString>& chooserName = connection_.chooserName()) {
        const QString name = chooserName->trimmed();
        if (!name.isEmpty()) {
            store_.set(key, name);
            return name;
        }
    }
    return store_.get(key);
}

// The chooser's name and linkName stay as they are: they name this link.
QCoro::Task<bool> RigController::setDeviceName(QString name) {
    const auto [head, tail] = nameFrames(name);
    const Sequence started = sequence();
    QPointer<RigController> self(this);
    Scheduler& clock = scheduler_;
    if (!co_await write(head))
        co_return false;
    co_await clock.sleep(FRAME_SPACING_MS);
    if (!self || self->linkEpoch_ != started.link)
        co_return false;
    const bool written = co_await self->write(tail);
    // Stored only after the second frame succeeds, and in the form deviceNameForRig gives, not the
    // raw input.
    if (written && self)
        self->store_.set(self->storedNameKey(), deviceNameForRig(name));
    co_return written;
}

} // namespace vorpin::rig
