#pragma once

#include "bridge/EventSink.h"

#include <QJsonObject>

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::update {
class UpdateService;
struct UpdateDialogState;
} // namespace vorpin::update

namespace vorpin::page {

// The update dialog's state as the page reads it: {offer, downloading, percent, closable}.
QJsonObject updateStateJson(const update::UpdateDialogState& state);

// update_state, update_install ("Update") and update_dismiss ("Later", or after a hand download),
// and "update:state" whenever the dialog's state changes.
void registerUpdateCommands(CommandRegistry& registry, update::UpdateService& updates, EventSink events);

} // namespace vorpin::page
