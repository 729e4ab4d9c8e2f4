#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack and waits for it,
// as the generated context needs more stack than some platforms give a main thread.
#include <expected>
#include <functional>
#include <string>

#include "host/context.hpp"

namespace app {

inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

using ContextFactory = std::function<std::expected<host::AppContext, std::string>()>;

// Runs the factory on the configuration thread and joins it at once. A thread that cannot start is
// a fatal stop; a factory that fails ends the process with exit code 101 after one line on
// standard error.
host::AppContext build_context_on_config_thread(ContextFactory factory);

}  // namespace app
