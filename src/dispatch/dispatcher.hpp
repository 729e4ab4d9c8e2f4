#pragma once
#include "host/command.hpp"

namespace app {

// The page's one way into the shell's own services. Gives true when the name is one of the shell's
// commands (the command then answers through the resolver, now or later); false leaves the message
// to the framework, which answers "Command {} not found".
bool dispatch_command(host::CommandMessage& message);

}  // namespace app
