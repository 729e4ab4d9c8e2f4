#pragma once
// Fixtures made with the real ffmpeg, and measurements of what the mix produced.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mixtest {

namespace fs = std::filesystem;

// The ffmpeg linked into the build's resource folder (what QUORIX_FFMPEG_PATH names in the app).
std::string resource_ffmpeg();

// Runs ffmpeg with a lavfi source graph and output options; fails the test when it fails.
void generate(const std::string& lavfi, const std::vector<std::string>& output_args,
              const fs::path& out);

// The two microphone formats the page's recorder produces.
enum class MicFormat { FragmentedMp4Aac, WebmOpus };
const char* name_of(MicFormat format);
// Encodes a lavfi mono source as the recorder's format.
void make_mic_track(const std::string& lavfi, MicFormat format, const fs::path& out);
// A float 48 kHz stereo WAV, like the system-audio capture writes.
void make_system_track(const std::string& lavfi, const fs::path& out);

// Cuts a file into "1.part" .. "N.part" in `dir` at uneven byte offsets (a part may be tiny).
void cut_into_parts(const fs::path& file, const fs::path& dir, int count);

struct Probe {
  std::string codec;
  std::string format;
  double duration = 0.0;
};
// ffprobe of the first audio stream and the container.
Probe probe_file(const fs::path& file);

// The peak level in dBFS of [start, start + length) seconds of a file; -200 for digital silence.
double max_volume_db(const fs::path& file, double start, double length);

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace mixtest

namespace mixtest {

// An executable shell script.
fs::path write_script(const fs::path& path, const std::string& body);
// A script that appends its arguments to `log` and runs the real ffmpeg with them.
fs::path write_logging_ffmpeg(const fs::path& path, const fs::path& log);
// The argument lists the logging script saw, one per run, in order.
std::vector<std::vector<std::string>> read_logged_runs(const fs::path& log);

}  // namespace mixtest
