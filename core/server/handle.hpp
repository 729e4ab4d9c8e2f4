#pragma once
// Registered state: the local server's child process, if one runs.
#include <sys/types.h>

#include <mutex>
#include <optional>

namespace core {

// A started local-server process. Its output pipes belong to the reader threads and its standard
// input is the shell's own, so the handle keeps no pipe; stopping it is `kill_and_reap_child`.
struct ServerChild {
  pid_t pid = -1;
  std::optional<int> exit_status;  // the wait status once collected
};

// At most one child at a time; emptied by stopping the server.
struct ServerHandle {
  std::mutex mutex;
  std::optional<ServerChild> child;
};

}  // namespace core
