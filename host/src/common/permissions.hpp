#pragma once
// The permission check the framework runs before any "plugin:" command: the key must be granted,
// one of its grants must name the calling window, and the calling page must be the application's
// own. Prepared once from the capability; a check is one hash lookup and a few pattern matches.
// Thread-safety: immutable after construction; check from any thread.
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/capability.hpp"

namespace host {

inline constexpr std::string_view kPluginPrefix = "plugin:";

struct Caller {
  std::string_view window_label;
  std::string_view origin;  // "scheme://host[:port]" of the calling page, "null" when it has none
};

// What reaches a command that passed: the scope entries of its grants that match the caller.
struct Granted {
  std::vector<const ScopeEntries*> command_scopes;
};

class PermissionCheck {
 public:
  // `capability` must outlive the check (it lives in the application's context).
  PermissionCheck(const Capability& capability, std::string own_origin);

  // Granted, or the rejection text; the command must not run on a rejection.
  std::expected<Granted, std::string> check(std::string_view key, const Caller& caller) const;

 private:
  struct Entry {
    const std::vector<Grant>* grants = nullptr;
    bool denied = false;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  const Capability& capability_;
  std::string own_origin_;
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

// "scheme://host[:port]" of a URL, scheme and host in lower case; "null" for URLs without a host
// (about:blank, data:, blob:) and for text that is not a URL.
std::string origin_of_url(std::string_view url);

}  // namespace host
