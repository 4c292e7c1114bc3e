#pragma once

#include "bridge/EventSink.h"
#include "runtime/Result.h"

#include <QString>

#include <functional>

namespace vorpin {

class CommandRegistry;

namespace page {

// What the shell offers the page: its version, the link opener and the clipboard.
struct ShellParts {
    QString version;
    std::function<Status(const QString& address)> openUrl;
    std::function<void(const QString& text)> copyText;
};

void registerAppCommands(CommandRegistry& registry, ShellParts parts);

// The low-battery warning's dialog on the page: "settings:low_battery" with the battery level.
std::function<void(int battery)> lowBatteryDialog(EventSink events);

} // namespace page
} // namespace vorpin
