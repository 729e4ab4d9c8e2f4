#pragma once
// A PipeWire server of the test's own with its session manager and its PulseAudio server, on a
// private session bus, that PULSE_SERVER names for the scope. Like the private PulseAudio server,
// it has a null sink "private_sink" as its default.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/unit/support/temp_dir.hpp"

namespace capturetest {

class PipeWireServer {
 public:
  // Whether this machine has the programs; without them the tests on PipeWire are skipped.
  static bool installed();

  PipeWireServer();
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

 private:
  void spawn(std::vector<std::string> args, const std::string& log);

  quorix_test::TempDir dir_;
  std::optional<quorix_test::ScopedEnv> server_;
  std::vector<pid_t> pids_;  // in the order started
};

}  // namespace capturetest
