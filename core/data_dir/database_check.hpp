#pragma once
// The check that a data directory's "quorix.db" looks like an SQLite database before it is used.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

inline constexpr std::string_view kDatabaseFileName = "quorix.db";

// Reads at most the first 16 bytes and compares them with SQLite's file header; nothing is
// opened for writing. The error texts are shown to the user as they stand.
std::expected<void, std::string> verify_database_file(const std::filesystem::path& path);

}  // namespace core
