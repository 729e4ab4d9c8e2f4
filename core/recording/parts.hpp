#pragma once
// Part files: one per chunk, named "<seq>.part", played in the order of their numbers.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The extension: the text after the last "." when that "." is not the name's first character.
std::optional<std::string_view> file_extension(std::string_view file_name);

// The chunk number of a part file's name: extension exactly "part", stem an optional "+" and
// decimal digits (leading zeros allowed) up to 4294967295. nullopt for every other name.
std::optional<std::uint32_t> part_number(std::string_view file_name);

// The directory's part files in playing order: by number, ties kept in listing order.
// Error: "read_dir failed: {}".
std::expected<std::vector<std::filesystem::path>, std::string> list_session_parts(
    const std::filesystem::path& dir);

// The names in a folder in listing order ("." and ".." left out), or the OS error text.
std::expected<std::vector<std::string>, std::string> list_dir_names(
    const std::filesystem::path& dir);

}  // namespace core
