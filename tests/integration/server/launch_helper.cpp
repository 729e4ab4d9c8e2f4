// A tiny shell for tests and the benchmark: starts the local server with a fake application
// handle (argv: app data dir, resource dir, data dir), prints "helper server pid N", and waits to
// be killed. The server's own lines are echoed on this process's standard output.
#include <fmt/format.h>
#include <unistd.h>

#include "core/server/launch.hpp"
#include "core/support/console.hpp"
#include "tests/unit/support/fake_app.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    core::print_stderr_line("usage: server_launch_helper APP_DATA_DIR RESOURCE_DIR DATA_DIR");
    return 2;
  }
  auto& app = quorix_test::lasting_fake_app(argv[1], argv[2]);
  auto launched = core::start_local_server(app, argv[3], "sqlite");
  if (!launched) {
    core::print_stderr_line(launched.error());
    return 1;
  }
  core::print_stdout_line(fmt::format("helper server pid {}", launched->child.pid));
  for (;;) ::pause();
}
