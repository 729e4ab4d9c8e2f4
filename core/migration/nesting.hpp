#pragma once
// Whether two folders are the same or one lies inside the other, judged on their spelling.
#include <filesystem>

namespace core {

// Compares component by component: the root and the names between separators, with repeated
// and trailing separators and "." components after the first ignored. Letter case counts;
// ".." and symbolic links are not resolved, so a relative path never nests with an absolute one.
bool paths_nest(const std::filesystem::path& a, const std::filesystem::path& b);

// The same comparison on both paths made absolute and resolved as far as they exist, so that a
// symbolic link or a relative path cannot lead a copy into its own source.
bool resolved_paths_nest(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace core
