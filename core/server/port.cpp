/*
 * Finds a loopback port for the local server and reads the preferred port from the environment.
 * pick_server_port tries each port of the fixed range in order with can_listen, which binds and
 * listens on a throwaway socket and then closes it. preferred_server_port passes the variable's
 * text to preferred_server_port_from, which falls back to the first port of the range on anything
 * but a plain decimal number.
 */
#include "core/server/port.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "core/support/utf8.hpp"

namespace core {
namespace {

bool can_listen(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // SO_REUSEADDR lets the bind succeed on a port that closed connections still hold in TIME_WAIT.
  // A failure to set it is ignored.
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(fd, 128) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::expected<std::uint16_t, std::string> pick_server_port() {
  // The counter is unsigned rather than uint16_t, so ++port cannot wrap past 65535 and loop
  // forever.
  for (unsigned port = kFirstServerPort; port <= kLastServerPort; ++port) {
    if (can_listen(static_cast<std::uint16_t>(port))) return static_cast<std::uint16_t>(port);
  }
  return std::unexpected(fmt::format("端口 {}-{} 全部被占用,拒绝启动(不回退到已知被占用的端口)",
                                     kFirstServerPort, kLastServerPort));
}

std::uint16_t preferred_server_port_from(const char* value) {
  if (value == nullptr) return kFirstServerPort;
  std::string_view text(value);
  if (!is_valid_utf8(text)) return kFirstServerPort;
  // A lone "+" becomes empty and falls back. Leading zeros are kept, so "0080" gives 80.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return kFirstServerPort;
  unsigned long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kFirstServerPort;
    number = number * 10 + static_cast<unsigned>(c - '0');
    // The check after each digit keeps the number bounded on any length: "65536" reaches 65536 on
    // its last digit and gives 38080.
    if (number > 65535) return kFirstServerPort;
  }
  return static_cast<std::uint16_t>(number);
}

std::uint16_t preferred_server_port() {
  return preferred_server_port_from(std::getenv("QUORIX_PORT"));
}

}  // namespace core
