#include "restart.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace host::gtk {
namespace {

// The arguments this process was started with, argv[0] first.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < all.size()) {
    std::string::size_type end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

void start_fresh_instance_and_exit() {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.push_back("quorix-desktop");
  // /proc/self/exe, opened by the child before it executes, is this very executable, even when
  // its file has been replaced on disk since.
  std::string program = "/proc/self/exe";
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);
  GError* error = nullptr;
  // No envp: the new process gets this process's environment. GLib closes every other
  // descriptor in the child, so it inherits no window-system or IPC connection.
  gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO,
                                   nullptr, nullptr, nullptr, &error);
  if (!started) {
    std::fprintf(stderr, "restart: could not start a new instance: %s\n", error->message);
    g_error_free(error);
    std::fflush(stderr);
    _exit(1);
  }
  _exit(0);
}

}  // namespace host::gtk
