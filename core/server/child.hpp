#pragma once
// Starting the local server's process with piped output, and ending it.
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/server/handle.hpp"

namespace core {

struct PipedChild {
  ServerChild child;
  int stdout_fd = -1;  // read ends, owned by the caller
  int stderr_fd = -1;
};

// Starts the program (a path, or a bare name looked up on the search path) with the arguments
// after it. The child inherits the shell's environment with the entries added on top (an added
// entry replaces an inherited one of the same name), the shell's standard input and working
// directory. Gives the operating system's error text on failure.
std::expected<PipedChild, std::string> spawn_piped(
    const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& added_env);

// Sends SIGKILL unless the status was collected, then waits for the child. Errors are ignored.
void kill_and_reap_child(ServerChild& child);

}  // namespace core
