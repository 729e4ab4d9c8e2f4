#pragma once
// The one walk of a path from the page to what it names: made absolute-only, normalised and freed
// of links before anything is matched against it or opened. The fs plug-in matches its scope on
// the result; a command that reads a file the page names may refuse links on the way.
// Thread-safety: free functions; any thread.
#include <sys/stat.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::size_t kMaxPathBytes = 4095;

enum class LastLink {
  Follow,  // a link in the last place is resolved too (reading, writing, listing)
  Keep,    // the last component is taken as it is (remove and rename act on a link itself)
};

// Asked for every link met (its path and lstat information): the refusal, or nullopt to follow.
using LinkCheck =
    std::function<std::optional<std::string>(const std::string& link, const struct stat& info)>;

// The absolute path without ".", "..", empty components or links in its existing part; the part
// that does not exist yet is taken literally. Refuses relative paths, NUL bytes, overlong paths,
// link loops and what `check_link` refuses.
std::expected<std::string, std::string> resolve_fs_path(std::string_view raw, LastLink last,
                                                        const LinkCheck& check_link = {});

}  // namespace host
