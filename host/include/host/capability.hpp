#pragma once
// Who may call which framework and plug-in command: the resolved capability table. It is fixed data
// of the application context, built once before the application is built and never changed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/glob.hpp"
#include "host/json.hpp"

namespace host {

// One grant of a command key.
struct Grant {
  // Patterns over window labels (text mode: "*" matches any text), compiled with the context.
  std::vector<Glob> windows;
  // Only the application's own pages may call; no remote origin is granted.
  bool own_origin_only = true;
  // The number of an entry of Capability::command_scopes, when the grant carries one.
  std::optional<std::uint32_t> scope;
};

// Allowed and denied entries of a scope; each entry is a JSON object ({"path": ...}, {"url": ...}).
struct ScopeEntries {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct Capability {
  // Command key ("plugin:{group}|{command}") -> its grants, in the order they were resolved.
  std::map<std::string, std::vector<Grant>, std::less<>> grants;
  // Scope number -> entries, handed to the command through a grant that names it.
  std::map<std::uint32_t, ScopeEntries> command_scopes;
  // Plug-in name -> entries that apply to every command of that plug-in.
  std::map<std::string, ScopeEntries, std::less<>> global_scopes;
  // Command keys refused whatever their grants.
  std::vector<std::string> denied;
};

}  // namespace host
