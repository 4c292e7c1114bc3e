#pragma once

#include "profiles/TemperatureUnits.h"
#include "rig/RigFacade.h"
#include "runtime/Observers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringView>

#include <optional>

namespace vorpin::profiles {
class HoldDurations;
}

namespace vorpin::rig {

class RigControls;

// The control screen's model: the screen's unit (°F at every start; it follows the rig's own
// display unit once the rig takes that setting and has reported), what the screen shows and
// allows in that unit (controlDecisionsJson), and the screen's actions that need a rule:
// typed target text, stepper values and typed hold time. Tells its observers whenever what it
// shows changes.
class ControlScreenModel {
public:
    ControlScreenModel(RigFacade& rig, RigControls& controls, profiles::HoldDurations& holdDurations);
    ~ControlScreenModel();
    ControlScreenModel(const ControlScreenModel&) = delete;
    ControlScreenModel& operator=(const ControlScreenModel&) = delete;

    profiles::TemperatureUnit unit() const { return unit_; }
    // Also sets the rig's display unit where the rig takes it.
    void setUnit(profiles::TemperatureUnit unit);
    // Typed target text read in the screen's unit, limited to 250-650 °F and sent through the
    // screens' binding (which limits to 300-650). The number read, in the screen's unit, or
    // nullopt (nothing sent) when the text does not start with one.
    std::optional<double> commitTargetText(QStringView text);
    // One stepper value in the screen's unit.
    QCoro::Task<bool> stepTarget(double value);
    // Typed hold time for the active profile: limited to 15-90 s, stored, and sent while connected.
    void commitHoldText(QStringView text);

    QJsonObject toJson() const;
    Observers<>::Id addChangeObserver(std::function<void()> observer) { return changed_.add(std::move(observer)); }
    void removeChangeObserver(Observers<>::Id id) { changed_.remove(id); }

private:
    void observe(const RigStatePatch& patch);
    void publishIfChanged();

    RigFacade& rig_;
    RigControls& controls_;
    profiles::HoldDurations& holdDurations_;
    profiles::TemperatureUnit unit_ = profiles::TemperatureUnit::Fahrenheit;
    bool followsRig_ = false;
    Observers<> changed_;
    RigFacade::ObserverId observer_;
    Observers<>::Id holdObserver_;
    QJsonObject shown_;
};

} // namespace vorpin::rig
