#pragma once
// Scripts evaluated in window "main" that tell the page where the server is and how its start
// went.
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Sets `__QUORIX_API_BASE__` to the server's address and dispatches `quorix:api-base-changed`.
std::string api_base_script(std::uint16_t port);

// Sets the failure flag (global and sessionStorage) to the message and dispatches
// `quorix:sidecar-failed`.
std::string sidecar_failed_script(std::string_view message);

// Removes the failure flag.
std::string sidecar_cleared_script();

// The cleared flag followed by the `quorix:sidecar-recovered` event.
std::string sidecar_recovered_script();

}  // namespace core
