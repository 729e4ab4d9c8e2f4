#pragma once
// The loopback port of the local server.
#include <cstdint>
#include <expected>
#include <string>

namespace core {

inline constexpr std::uint16_t kFirstServerPort = 38080;
inline constexpr std::uint16_t kLastServerPort = 38099;

// The first port of 38080..38099 that can be bound and listened on at 127.0.0.1. The probe
// socket is closed before this returns, so the port is free, not held.
std::expected<std::uint16_t, std::string> pick_server_port();

// The body of `get_server_port`: QUORIX_PORT of the shell's environment when it is a decimal
// number up to 65535 (an optional leading "+", nothing else), else 38080. Not the chosen port.
std::uint16_t preferred_server_port();

// The parse behind `preferred_server_port`, for a variable's text.
std::uint16_t preferred_server_port_from(const char* value);

}  // namespace core
