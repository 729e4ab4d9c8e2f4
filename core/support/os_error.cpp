/*
 * Maps an errno value to its text through the generic error category.
 */
#include "core/support/os_error.hpp"

#include <system_error>

namespace core {

std::string os_error_text(int error) { return std::generic_category().message(error); }

}  // namespace core
