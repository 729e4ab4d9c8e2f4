/*
 * Writes the message and a newline to stderr as one write, flushes, then aborts the process.
 */
#include "host/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

void fatal(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace host
