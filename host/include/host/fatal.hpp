#pragma once
#include <string_view>

namespace host {

// Ends the process after one line on standard error. Only for conditions the code treats as
// impossible (a thread that cannot start, state asked for before it was registered).
[[noreturn]] void fatal(std::string_view message);

}  // namespace host
