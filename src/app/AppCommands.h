#pragma once

namespace vorpin {

class CommandRegistry;

// Commands of the shell itself: the application's version and the link opener.
void registerAppCommands(CommandRegistry& registry);

} // namespace vorpin
