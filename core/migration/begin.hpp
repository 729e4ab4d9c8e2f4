#pragma once
// The command that moves the data directory: checks the request, stops the server and starts
// the worker; the page learns the rest from events and from the restart.
#include <expected>
#include <string>
#include <string_view>

#include "core/data_dir/state.hpp"
#include "core/migration/state.hpp"
#include "core/server/handle.hpp"
#include "host/app.hpp"

namespace core {

// Runs on the main thread. The first failed check is the answer and nothing is stopped or
// started; otherwise the answer is nothing, and once the pages have stored what they hold (a few
// seconds at most) the server is killed and the worker starts.
std::expected<void, std::string> begin_data_dir_migration(
    host::AppHandle& app, ServerHandle& server, EffectiveDataDir& data_dir,
    RunningMigration& running, std::string_view new_dir, std::string_view mode);

}  // namespace core
