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

// At most one child at a time; emptied by stopping the server. Any thread.
class ServerHandle {
 public:
  // Holds a started child in place of any earlier one.
  void keep(ServerChild child);
  // The child held, if any (a copy: the handle stays its owner).
  std::optional<ServerChild> child() const;
  // Takes the child out, leaving the handle empty; the caller ends it.
  std::optional<ServerChild> take();
  // Kills and reaps the child held, under the lock, so two stops never race; nothing when empty.
  void stop();

 private:
  mutable std::mutex mutex_;
  std::optional<ServerChild> child_;
};

}  // namespace core
