#pragma once
// Where fs commands may reach: paths made absolute, normalised and freed of links before they are
// matched, and the scope's patterns with their folder variables resolved the same way.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/capability.hpp"
#include "host/glob.hpp"

namespace host {

inline constexpr std::size_t kMaxPathBytes = 4095;

enum class LastLink {
  Follow,  // a link in the last place is resolved too (reading, writing, listing)
  Keep,    // the last component is taken as it is (remove and rename act on a link itself)
};

// The absolute path without ".", "..", empty components or links in its existing part; the part
// that does not exist yet is taken literally. Refuses relative paths, NUL bytes, overlong paths
// and link loops.
std::expected<std::string, std::string> resolve_fs_path(std::string_view raw, LastLink last);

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
