#pragma once
// Starting a child process: the one way core starts a program (the local server, ffmpeg).
// posix_spawn, because the server's child needs what GLib's launcher cannot promise together: a
// chosen environment, default signal actions, and no descriptor of the shell's libraries.
#include <sys/types.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace core {

struct SpawnedChild {
  pid_t pid = -1;
  int stdout_fd = -1;  // read ends of the child's output, owned by the caller
  int stderr_fd = -1;
};

struct SpawnOptions {
  // Entries put on top of the inherited environment (each replaces an inherited one of its name).
  std::vector<std::pair<std::string, std::string>> added_env;
  // The child reads /dev/null, so a prompt can never wait for input; otherwise it shares the
  // shell's standard input.
  bool empty_stdin = false;
};

// Starts the program (a path, or a bare name looked up on the search path) with the arguments
// after it, its standard output and error piped to the caller, in the shell's working directory,
// with no blocked signals and SIGPIPE's default action, and no descriptor above standard error.
// Gives the operating system's error text on failure. Any thread.
std::expected<SpawnedChild, std::string> spawn_child(const std::string& program,
                                                     const std::vector<std::string>& args,
                                                     const SpawnOptions& options = {});

}  // namespace core
