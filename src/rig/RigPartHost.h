#pragma once

#include "rig/RigState.h"
#include "runtime/Scheduler.h"

#include <QObject>
#include <QtGlobal>

namespace vorpin::rig {

// What every part of the rig controller sees of it: the record, the clock, its lifetime and
// the link number. Each part's own interface adds the little else it needs.
class RigPartHost {
public:
    // Lives as long as the controller: guards a part's steps across waits.
    virtual QObject* lifetime() = 0;
    virtual const RigState& getState() const = 0;
    virtual void updateState(const RigStatePatch& patch) = 0;
    virtual Scheduler& scheduler() const = 0;
    // Changes whenever a rig is linked or unlinked.
    virtual quint64 linkNumber() const = 0;

protected:
    ~RigPartHost() = default;
};

} // namespace vorpin::rig
