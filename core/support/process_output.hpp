#pragma once
// Running a program to completion and collecting what it printed.
#include <expected>
#include <string>
#include <vector>

namespace core {

struct ProcessOutput {
  bool success = false;  // exited normally with code 0
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Starts `program` (searched on PATH when it has no slash) with `args`, standard input empty,
// environment and working directory inherited, and waits without a time limit for its end.
// The error is the system's text when the program cannot be started. Any thread.
std::expected<ProcessOutput, std::string> run_process_output(const std::string& program,
                                                             const std::vector<std::string>& args);

}  // namespace core
