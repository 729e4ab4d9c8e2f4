#pragma once
// Where fs commands may reach: paths resolved by the one path walk (path_walk.hpp) before they
// are matched, and the scope's patterns with their folder variables resolved the same way.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/capability.hpp"
#include "host/glob.hpp"
#include "host/path_walk.hpp"

namespace host {

// Folder variables of scope entries ("$APPLOCALDATA", "$DOWNLOAD") -> absolute folder.
using ScopeVariables = std::function<std::optional<std::string>(std::string_view name)>;

class FsScope {
 public:
  // Entries are {"path": pattern}; one whose variable cannot be resolved allows nothing.
  static FsScope from(const ScopeEntries& entries, const ScopeVariables& variables);
  // `path` must come from resolve_fs_path.
  bool allows(std::string_view path) const;

 private:
  std::vector<Glob> allow_, deny_;
};

}  // namespace host
