/*
 * Runs a command through the shell with popen and collects everything it writes to standard
 * output, in 4096-byte reads until end of file.
 */
#include "tests/e2e/support/run_output.hpp"

#include <array>
#include <cstdio>

namespace e2e {

std::string run_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

}  // namespace e2e
