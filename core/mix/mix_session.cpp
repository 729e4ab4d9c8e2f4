#include "core/mix/mix_session.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/data_dir/data_dir.hpp"
#include "core/mix/concat.hpp"
#include "core/mix/filter_graph.hpp"
#include "core/mix/intro_ramp.hpp"
#include "core/mix/mix_folder.hpp"
#include "core/recording/parts.hpp"
#include "core/recording/session_id.hpp"
#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/process_output.hpp"
#include "core/support/utf8.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

// What ffmpeg prints is cut to this many characters in the error answer.
constexpr std::size_t kErrorCharacters = 300;

// Paths go to ffmpeg as their bytes: a Linux file name need not be UTF-8, and replacing its
// invalid bytes would make ffmpeg miss the file.
std::string path_arg(const fs::path& path) { return path.native(); }

// QUORIX_FFMPEG_PATH; unset or not valid text reads as empty.
std::string ffmpeg_path_from_env() {
  const char* value = std::getenv("QUORIX_FFMPEG_PATH");
  if (value == nullptr || !is_valid_utf8(value)) return {};
  return value;
}

bool names_existing_entry(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The system track as ffmpeg's input: only a local regular file (a link to one is fine), named
// through the file protocol so that no text the page sends can be read as a URL, a device or an
// option. Anything else is refused with the text of a failed mix.
std::expected<std::string, std::string> system_track_input(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::unexpected(fmt::format("MIX_FAILED: {}: {}", path, os_error_text(errno)));
  }
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(fmt::format("MIX_FAILED: {}: not a regular file", path));
  }
  return "file:" + path;
}

// The ramp expression for a quiet opening, or none; a probe that fails in any way just means
// no lift.
std::optional<std::string> probe_intro_ramp(const std::string& ffmpeg, const fs::path& mic,
                                            const fs::path& probe) {
  auto run = run_process_output(
      ffmpeg, {"-hide_banner", "-loglevel", "error", "-i", path_arg(mic), "-t", "12", "-ac", "1",
               "-ar", "8000", "-acodec", "pcm_s16le", "-y", path_arg(probe)});
  if (!run || !run->success) return std::nullopt;
  auto bytes = read_file_bytes(probe);
  if (!bytes) return std::nullopt;
  std::error_code ignored;
  fs::remove(probe, ignored);
  if (bytes->size() <= 44) return std::nullopt;
  return analyse_intro_ramp(*bytes);
}

std::expected<host::Bytes, std::string> mix_in_folder(
    const fs::path& session, const fs::path& folder, const std::optional<std::string>& system_path,
    std::int64_t offset_ms, const std::optional<std::vector<MutedRange>>& muted_ranges,
    const std::optional<std::vector<TimeRange>>& paused_ranges) {
  auto parts = list_session_parts(session);
  if (!parts) return std::unexpected(parts.error());
  if (parts->empty()) return std::unexpected("CONCAT_NO_PARTS: 会话目录下没有任何分片");

  const fs::path mic = folder / "mic.webm";
  if (auto done = concatenate_parts(*parts, mic); !done) return std::unexpected(done.error());

  const bool has_system_track = system_path && !system_path->empty();

  std::string ffmpeg = ffmpeg_path_from_env();
  if (!names_existing_entry(ffmpeg)) {
    return std::unexpected(fmt::format("MIX_NO_FFMPEG: 找不到随包 ffmpeg(路径 '{}')", ffmpeg));
  }

  auto ramp = probe_intro_ramp(ffmpeg, mic, folder / "probe.wav");
  std::string graph = mix_filter_graph(
      microphone_chain(ramp), has_system_track, offset_ms,
      muted_ranges ? std::span<const MutedRange>(*muted_ranges) : std::span<const MutedRange>{},
      paused_ranges ? std::span<const TimeRange>(*paused_ranges) : std::span<const TimeRange>{});

  const fs::path mixed = folder / "mixed.m4a";
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-i", path_arg(mic)};
  if (has_system_track) {
    auto input = system_track_input(*system_path);
    if (!input) return std::unexpected(input.error());
    args.push_back("-i");
    args.push_back(std::move(*input));
  }
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[a]", "-c:a", "aac", "-b:a", "128k",
                           "-y", path_arg(mixed)});

  auto run = run_process_output(ffmpeg, args);
  if (!run) return std::unexpected("MIX_SPAWN: 起 ffmpeg 失败: " + run.error());
  if (!run->success) {
    return std::unexpected("MIX_FAILED: " +
                           first_characters(utf8_lossy(run->stderr_bytes), kErrorCharacters));
  }

  auto bytes = read_file_bytes(mixed);
  if (!bytes) return std::unexpected("MIX_READ: 读混音产物失败: " + bytes.error());
  if (bytes->empty()) return std::unexpected("MIX_EMPTY: 混音产物为空");
  return std::move(*bytes);
}

}  // namespace

std::expected<host::Bytes, std::string> mix_session_audio(
    host::AppHandle& app, const std::string& session_id,
    const std::optional<std::string>& system_path, std::int64_t offset_ms,
    const std::optional<std::vector<MutedRange>>& muted_ranges,
    const std::optional<std::vector<TimeRange>>& paused_ranges) {
  if (!is_valid_session_id(session_id)) return std::unexpected(std::string(kInvalidSessionId));
  const fs::path session = session_dir(effective_data_dir(app), session_id);

  auto folder = create_mix_folder(session.filename().native());
  if (!folder) return std::unexpected(folder.error());
  // Removed on every path from here on, before the caller answers.
  MixFolderRemoval removal(*folder);
  return mix_in_folder(session, *folder, system_path, offset_ms, muted_ranges, paused_ranges);
}

}  // namespace core
