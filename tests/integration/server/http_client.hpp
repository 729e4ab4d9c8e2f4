#pragma once
// A minimal HTTP/1.1 client for loopback tests: one request per connection. It sends the whole
// request before it reads, as a simple client does, so an answer that the server sends early
// and then loses by resetting the connection shows as status 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorix_test {

struct HttpReply {
  int status = 0;       // 0 when the connection failed or no answer was read
  std::string headers;  // the header lines, each ending in CRLF
  std::string body;

  // The value of a header (the name in any case), or "" when it is absent.
  std::string header(std::string_view name) const {
    auto lower = [](std::string_view text) {
      std::string out(text);
      std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
      return out;
    };
    const std::string all = lower(headers), wanted = "\r\n" + lower(name) + ":";
    const auto at = ("\r\n" + all).find(wanted);
    if (at == std::string::npos) return {};
    const auto start = at + wanted.size() - 2;
    const auto end = headers.find("\r\n", start);
    std::string value = headers.substr(start, end - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
};

// Sends the bytes of a whole request as they are (its head, then its body) and reads the answer
// until the server closes.
inline HttpReply http_exchange(std::uint16_t port, std::string_view head,
                               std::string_view body = {}) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {};
  }
  bool sent = true;
  for (std::string_view part : {head, body}) {
    for (std::size_t done = 0; sent && done < part.size();) {
      const ssize_t n = ::send(fd, part.data() + done, part.size() - done, MSG_NOSIGNAL);
      sent = n > 0;
      if (sent) done += static_cast<std::size_t>(n);
    }
  }
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
  ::close(fd);
  HttpReply result;
  // An interim "100 Continue" may come first.
  while (reply.rfind("HTTP/1.1 100", 0) == 0) {
    const auto end = reply.find("\r\n\r\n");
    reply.erase(0, end == std::string::npos ? reply.size() : end + 4);
  }
  if (reply.rfind("HTTP/1.1 ", 0) == 0) result.status = std::stoi(reply.substr(9, 3));
  if (auto end = reply.find("\r\n\r\n"); end != std::string::npos) {
    const auto first = reply.find("\r\n") + 2;
    result.headers = reply.substr(first, end + 2 - first);
    result.body = reply.substr(end + 4);
  }
  return result;
}

// The header that carries a launch's key: the first half of its secret.
inline std::string key_header(std::string_view secret) {
  return "X-Quorix-Key: " + std::string(secret.substr(0, 32)) + "\r\n";
}

// The launch's proof, which the server answers a request that carried the key with.
inline std::string proof_of(std::string_view secret) { return std::string(secret.substr(32)); }

// A secret for servers that tests start themselves (64 hexadecimal digits).
inline constexpr std::string_view kTestLaunchSecret =
    "0123456789abcdef0123456789abcdeffedcba9876543210fedcba9876543210";

inline HttpReply http_request(std::uint16_t port, const std::string& method,
                              const std::string& target, const std::string& body = "",
                              const std::string& headers = "Host: 127.0.0.1\r\n") {
  return http_exchange(port,
                       method + " " + target + " HTTP/1.1\r\n" + headers +
                           "Connection: close\r\nContent-Type: application/octet-stream\r\n" +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n",
                       body);
}

}  // namespace quorix_test
