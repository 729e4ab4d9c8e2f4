#pragma once
// The events through which the page follows a migration.
#include <cstdint>
#include <string_view>

#include "host/app.hpp"

namespace core {

inline constexpr std::string_view kMigrateProgressEvent = "migrate-progress";
inline constexpr std::string_view kMigrateErrorEvent = "migrate-error";

// {"copied":<bytes so far>,"total":<bytes measured before the copy>}.
void emit_migrate_progress(host::AppHandle& app, std::uint64_t copied, std::uint64_t total);

// The error text as a JSON string.
void emit_migrate_error(host::AppHandle& app, std::string_view text);

}  // namespace core
