#pragma once
// The operating system's words for an errno value, as error texts quote them.
#include <string>

namespace core {

// The operating system's text for an errno value ("No such file or directory").
std::string os_error_text(int error);

}  // namespace core
