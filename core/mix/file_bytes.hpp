#pragma once
// Reading a whole file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace core {

// The file's bytes, or the system's error text.
std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(
    const std::filesystem::path& path);

}  // namespace core
