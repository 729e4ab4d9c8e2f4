/*
 * Wraps spawn_child for the server process and ends that process with SIGKILL and a blocking wait.
 */
#include "core/server/child.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "core/support/spawn.hpp"

namespace core {

std::expected<PipedChild, std::string> spawn_piped(
    const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& added_env) {
  auto spawned = spawn_child(program, args, SpawnOptions{added_env, false});
  if (!spawned) return std::unexpected(std::move(spawned.error()));
  // exit_status starts empty, so kill_and_reap_child treats the new child as still running.
  return PipedChild{ServerChild{spawned->pid, std::nullopt}, spawned->stdout_fd,
                    spawned->stderr_fd};
}

void kill_and_reap_child(ServerChild& child) {
  if (child.pid <= 0 || child.exit_status) return;
  (void)::kill(child.pid, SIGKILL);
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(child.pid, &status, 0);
  } while (rc < 0 && errno == EINTR);
  child.exit_status = rc == child.pid ? status : -1;
}

}  // namespace core
