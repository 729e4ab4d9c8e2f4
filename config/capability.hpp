#pragma once
// The window capability in resolved form: every granted framework and plug-in command with the
// windows it is granted to, and the file and link scopes that go with them.
#include <expected>
#include <string>

#include "host/capability.hpp"

namespace config {

// Builds the table, compiling the window patterns; fails only if a pattern does not compile.
std::expected<host::Capability, std::string> build_capability();

}  // namespace config
