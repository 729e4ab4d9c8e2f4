#pragma once
// Registered state: the local server's child process, if one runs.
#include <mutex>
#include <optional>

namespace core {

// Placeholder until the server launch lands: the child's process id.
struct ServerChild {
  int pid = -1;
};

struct ServerHandle {
  std::mutex mutex;
  std::optional<ServerChild> child;
};

}  // namespace core
