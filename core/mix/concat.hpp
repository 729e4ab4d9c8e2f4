#pragma once
// Appending a session's part files into one microphone track.
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace core {

// Size of the writer's buffer: parts are streamed through it, never held whole.
inline constexpr std::size_t kConcatBufferBytes = 8192;

// Writes the parts, in order, into `out` (created or truncated). Errors: "CONCAT_CREATE: {}",
// "CONCAT_OPEN {path}: {}", "CONCAT_COPY {path}: {}", "CONCAT_FLUSH: {}".
std::expected<void, std::string> concatenate_parts(std::span<const std::filesystem::path> parts,
                                                   const std::filesystem::path& out);

}  // namespace core
