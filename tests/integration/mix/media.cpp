/*
 * Builds audio fixtures with the real ffmpeg and measures results with ffmpeg and ffprobe. Every
 * tool call goes through run, which records a non-fatal test failure when the program cannot start
 * or exits unsuccessfully, then hands back an empty output so parsing still proceeds. generate
 * assembles a lavfi-input command that the track makers reuse with their own output options.
 * write_logging_ffmpeg and read_logged_runs form a pair: the script appends NUL-terminated
 * arguments plus one extra NUL per run, and the reader splits the log on that layout.
 */
#include "tests/integration/mix/media.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/support/files.hpp"
#include "core/support/process_output.hpp"
#include "host/json.hpp"

namespace mixtest {

std::string resource_ffmpeg() { return std::string(QUORIX_RESOURCE_DIR) + "/ffmpeg/ffmpeg"; }

namespace {

// EXPECT rather than ASSERT keeps the calling test running, so a failed run yields empty stdout
// and stderr for the caller to parse.
core::ProcessOutput run(const std::string& program, const std::vector<std::string>& args) {
  auto out = core::run_process_output(program, args);
  EXPECT_TRUE(out) << program << ": " << (out ? "" : out.error());
  if (!out) return {};
  EXPECT_TRUE(out->success) << program << " failed: " << out->stderr_bytes;
  return *out;
}

}  // namespace

void generate(const std::string& lavfi, const std::vector<std::string>& output_args,
              const fs::path& out) {
  // Input options come first, then the caller's output options, then -y and the output path, which
  // ffmpeg takes as the output file.
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", lavfi};
  args.insert(args.end(), output_args.begin(), output_args.end());
  args.insert(args.end(), {"-y", out.string()});
  run(resource_ffmpeg(), args);
}

const char* name_of(MicFormat format) {
  return format == MicFormat::FragmentedMp4Aac ? "fragmented mp4/aac" : "webm/opus";
}

void make_mic_track(const std::string& lavfi, MicFormat format, const fs::path& out) {
  if (format == MicFormat::FragmentedMp4Aac) {
    generate(
        lavfi,
        {"-ac", "1", "-ar", "48000", "-c:a", "aac", "-b:a", "96k", "-movflags",
         "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", "-f", "mp4"},
        out);
  } else {
    generate(lavfi, {"-ac", "1", "-ar", "48000", "-c:a", "libopus", "-b:a", "64k", "-f", "webm"},
             out);
  }
}

void make_system_track(const std::string& lavfi, const fs::path& out) {
  generate(lavfi, {"-ac", "2", "-ar", "48000", "-c:a", "pcm_f32le"}, out);
}

void cut_into_parts(const fs::path& file, const fs::path& dir, int count) {
  auto bytes = core::read_file_bytes(file);
  ASSERT_TRUE(bytes) << bytes.error();
  // A fixed seed gives the same cuts on every run, so a failure can be reproduced.
  std::mt19937 gen(42);
  std::vector<std::size_t> cuts{0, bytes->size()};
  // Interior cuts are drawn from 1 to size-1 and kept distinct, so every part holds at least one
  // byte. The file must be longer than count bytes; for count 12 the loop needs 11 distinct
  // interior offsets besides 0 and size.
  std::uniform_int_distribution<std::size_t> at(1, bytes->size() - 1);
  while (cuts.size() < static_cast<std::size_t>(count) + 1) {
    std::size_t cut = at(gen);
    if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
  }
  std::sort(cuts.begin(), cuts.end());
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    std::vector<std::uint8_t> part(bytes->begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                                   bytes->begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
    write_bytes(dir / (std::to_string(i + 1) + ".part"), part);
  }
}

Probe probe_file(const fs::path& file) {
  auto out = run("ffprobe",
                 {"-v", "error", "-select_streams", "a:0", "-show_entries",
                  "stream=codec_name:format=duration,format_name", "-of", "json", file.string()});
  // Parsing with exceptions off yields a discarded value on bad JSON, and then the default Probe
  // is returned.
  host::Json json = host::Json::parse(out.stdout_bytes, nullptr, false);
  Probe probe;
  if (json.is_discarded()) return probe;
  if (json.contains("streams") && !json["streams"].empty())
    probe.codec = json["streams"][0].value("codec_name", "");
  if (json.contains("format")) {
    probe.format = json["format"].value("format_name", "");
    // ffprobe reports duration as a JSON string, so the fallback is the string "0" and stod
    // converts it.
    probe.duration = std::stod(json["format"].value("duration", "0"));
  }
  return probe;
}

double max_volume_db(const fs::path& file, double start, double length) {
  auto out = run(resource_ffmpeg(),
                 {"-hide_banner", "-ss", std::to_string(start), "-t", std::to_string(length), "-i",
                  file.string(), "-af", "volumedetect", "-f", "null", "-"});
  const std::string key = "max_volume: ";
  auto at = out.stderr_bytes.find(key);
  EXPECT_NE(at, std::string::npos) << out.stderr_bytes;
  if (at == std::string::npos) return 0.0;
  std::string value = out.stderr_bytes.substr(at + key.size());
  // For all-zero samples volumedetect prints -inf. Mapping that to -200 keeps it below any silence
  // threshold, such as -60.
  if (value.rfind("-inf", 0) == 0) return -200.0;
  // stod reads the leading number and ignores the trailing " dB".
  return std::stod(value);
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mixtest

namespace mixtest {

fs::path write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // Owner read/write/execute plus group read/execute, so the script can be run as a program.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return path;
}

fs::path write_logging_ffmpeg(const fs::path& path, const fs::path& log) {
  // Each argument ends with a NUL, each run with an empty argument.
  return write_script(path, "printf '%s\\0' \"$@\" >> '" + log.string() + "'\nprintf '\\0' >> '" +
                                log.string() + "'\nexec '" + resource_ffmpeg() + "' \"$@\"");
}

std::vector<std::vector<std::string>> read_logged_runs(const fs::path& log) {
  std::vector<std::vector<std::string>> runs;
  auto bytes = core::read_file_bytes(log);
  if (!bytes) return runs;
  std::vector<std::string> run;
  std::string arg;
  // For example, the bytes a NUL b NUL NUL give one run [a, b]. Bytes after the last run's closing
  // NUL are dropped.
  for (std::uint8_t b : *bytes) {
    if (b != 0) {
      arg += static_cast<char>(b);
    } else if (arg.empty()) {
      runs.push_back(std::move(run));
      run.clear();
    } else {
      run.push_back(std::move(arg));
      arg.clear();
    }
  }
  return runs;
}

}  // namespace mixtest
