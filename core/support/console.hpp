#pragma once
// Whole lines on the shell's standard output and standard error. Lines from several threads
// (the server's echo, the shell's own) never mix within a line.
#include <string_view>

namespace core {

void print_stdout_line(std::string_view line);
void print_stderr_line(std::string_view line);

}  // namespace core
