#pragma once
// Questions to outside tools (xdotool, xprop, node) asked through the shell.
#include <string>

namespace e2e {

// The standard output of a shell command ("" when it cannot be started).
std::string run_output(const std::string& command);

}  // namespace e2e
