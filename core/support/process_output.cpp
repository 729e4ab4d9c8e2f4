#include "core/support/process_output.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/support/spawn.hpp"
#include "core/support/unique_fd.hpp"

namespace core {
namespace {

// Reads both pipes until both are closed, so a child that fills one of them never blocks.
// False when reading failed (the pipes broke).
bool drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<char, 65536> buffer;
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        if (n < 0) return false;
        fds[i].fd = -1;  // the child closed its end
        --open;
      }
    }
  }
  return true;
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process_output(const std::string& program,
                                                             const std::vector<std::string>& args) {
  auto child = spawn_child(program, args, SpawnOptions{{}, true});
  if (!child) return std::unexpected(std::move(child.error()));
  UniqueFd out_fd(child->stdout_fd), err_fd(child->stderr_fd);

  ProcessOutput result;
  const bool drained = drain(out_fd.get(), err_fd.get(), result.stdout_bytes, result.stderr_bytes);
  // Closed before the wait: a child still writing after reading failed gets EPIPE instead of
  // blocking on a full pipe. Its end is always awaited, so no zombie is left.
  out_fd.close();
  err_fd.close();
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(child->pid, &status, 0);
  } while (rc < 0 && errno == EINTR);
  result.success = drained && rc == child->pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace core
