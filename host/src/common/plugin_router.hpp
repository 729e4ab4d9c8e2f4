#pragma once
// Runs the page's "plugin:" commands: the permission check first, then the command's row, or a
// clear answer naming the command when no row exists yet.
// Thread-safety: immutable after construction; route from any thread.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/plugins.hpp"
#include "permissions.hpp"

namespace host {

class PluginRouter {
 public:
  // `capability` must outlive the router. Later groups do not replace a key of an earlier one.
  PluginRouter(const Capability& capability, std::string own_origin,
               const std::vector<PluginGroup>& groups);

  // Answers the message through its resolver, now or from a task.
  void route(CommandMessage& message) const;

  const PermissionCheck& permissions() const noexcept { return check_; }

 private:
  const Capability& capability_;
  PermissionCheck check_;
  std::unordered_map<std::string_view, const PluginCommand*> rows_;
};

// The answer for a granted key that has no command here: why it has no meaning on Linux, or that
// the group has no such command (the fs scope names the capability lists among its commands).
std::string missing_command_text(std::string_view key);

}  // namespace host
