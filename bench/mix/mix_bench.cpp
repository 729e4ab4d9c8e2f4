// Mixes a one-hour session (720 part files) with a one-hour float WAV system track through the
// screen_audio_mix command, and compares its wall time with the same two ffmpeg runs started by
// hand on an already concatenated recording. Also reports the shell's peak memory during the mix.
//
// Usage: mix_bench [repetitions (default 3)] [minutes (default 60)]
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/mix/concat.hpp"
#include "core/mix/filter_graph.hpp"
#include "core/mix/intro_ramp.hpp"
#include "core/support/files.hpp"
#include "core/support/process_output.hpp"
#include "host/command.hpp"
#include "src/commands/commands.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Built from the compile-time QUORIX_RESOURCE_DIR; the same path is exported as QUORIX_FFMPEG_PATH
// in main.
const std::string kFfmpeg = std::string(QUORIX_RESOURCE_DIR) + "/ffmpeg/ffmpeg";

// Exits with 1 if the process cannot start or ends unsuccessfully, printing its stderr or the
// start error.
void must_run(const std::string& program, const std::vector<std::string>& args) {
  auto out = core::run_process_output(program, args);
  if (!out || !out->success) {
    fmt::print(stderr, "{} failed: {}\n", program, out ? out->stderr_bytes : out.error());
    std::exit(1);
  }
}

// Returns the number after the first line starting with `key`, since rfind at 0 is a prefix test;
// stol skips leading blanks and stops at " kB", so "VmHWM:   123456 kB" gives 123456, and a
// missing key gives -1.
long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

// Resets the peak resident size, so VmHWM afterwards is the peak of what follows.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Parts of about the recorder's chunk size, cut at even byte offsets (not at frame boundaries).
std::vector<fs::path> cut_into_parts(const fs::path& file, const fs::path& dir, int count) {
  // Reads the whole file into memory and exits the program if it cannot.
  auto bytes = core::read_file_bytes(file);
  if (!bytes) std::exit(1);
  fs::create_directories(dir);
  std::vector<fs::path> parts;
  // Even slices with the remainder in the last part: 1000 bytes in 3 parts gives 333, 333 and 334.
  std::size_t step = bytes->size() / static_cast<std::size_t>(count);
  for (int i = 0; i < count; ++i) {
    std::size_t from = static_cast<std::size_t>(i) * step;
    std::size_t to = i + 1 == count ? bytes->size() : from + step;
    // Part names count from 1.
    fs::path part = dir / fmt::format("{}.part", i + 1);
    std::ofstream(part, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data() + from),
               static_cast<std::streamsize>(to - from));
    parts.push_back(part);
  }
  return parts;
}

struct CommandRun {
  double seconds = 0;
  std::size_t answer_bytes = 0;
  long peak_kib = 0;
  long before_kib = 0;
};

CommandRun run_command(quorix_test::FakeApp& app, const host::Json& args) {
  host::CommandMessage m;
  m.name = "screen_audio_mix";
  m.payload = args;
  m.app = &app;
  CommandRun run;
  std::string error;
  // Records the size of a byte answer or the message of a rejection; other answer kinds leave both
  // untouched.
  m.resolver = host::Resolver([&](host::Answer answer) {
    if (auto* bytes = std::get_if<host::Bytes>(&answer)) run.answer_bytes = bytes->size();
    if (auto* rejection = std::get_if<host::Rejection>(&answer)) error = rejection->message;
  });
  // before_kib is read after the reset, so peak_kib - before_kib is the growth during the command.
  reset_peak_rss();
  run.before_kib = status_kib("VmRSS:");
  auto start = Clock::now();
  // Only this call is timed; a rejection seen by the resolver is checked afterwards and aborts
  // with exit 1.
  app::run_screen_audio_mix(m);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_kib = status_kib("VmHWM:");
  if (!error.empty()) {
    fmt::print(stderr, "mix failed: {}\n", error);
    std::exit(1);
  }
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument parses as 0 and is raised to 1.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  // 60 minutes gives 720 parts.
  const int parts_count = minutes * 12;  // one part every 5 seconds, as the recorder writes them
  // Seconds as text for ffmpeg's d= option, "3600" by default.
  const std::string duration = std::to_string(minutes * 60);

  quorix_test::TempDir data;
  quorix_test::TempDir work;
  quorix_test::TempDir tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  ::setenv("QUORIX_FFMPEG_PATH", kFfmpeg.c_str(), 1);

  fmt::print("generating a {}-minute recording ({} parts) and system track...\n", minutes,
             parts_count);
  const fs::path mic = work.path() / "recording.mp4";
  must_run(kFfmpeg, {"-hide_banner",
                     "-loglevel",
                     "error",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=f=220:d=" + duration + ",volume='if(lt(t,2),0.05,0.5)':eval=frame",
                     "-ac",
                     "1",
                     "-ar",
                     "48000",
                     "-c:a",
                     "aac",
                     "-b:a",
                     "64k",
                     "-movflags",
                     "+frag_keyframe+empty_moov+default_base_moof",
                     "-frag_duration",
                     "1000000",
                     "-f",
                     "mp4",
                     "-y",
                     mic.string()});
  const fs::path system = work.path() / "system.wav";
  must_run(kFfmpeg,
           {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=f=660:d=" + duration,
            "-ac", "2", "-ar", "48000", "-c:a", "pcm_f32le", "-y", system.string()});
  // The folder name matches the "rec_bench" sessionId in args below.
  auto parts = cut_into_parts(mic, data.path() / "recordings" / "rec_bench", parts_count);
  const auto recording_bytes = fs::file_size(mic);

  // The baseline's input: the same recording, concatenated beforehand.
  const fs::path by_hand = work.path() / "by-hand";
  fs::create_directories(by_hand);
  // Concatenated once, outside all timing.
  if (!core::concatenate_parts(parts, by_hand / "mic.webm")) return 1;

  quorix_test::FakeApp app({}, {}, /*with_main_window=*/false);
  app.use_data_dir(data.path());
  // offsetMs and mutedRanges must match the 1500 and muted ranges passed to mix_filter_graph
  // below, or the by-hand graph differs from the command's input.
  const host::Json args{{"sessionId", "rec_bench"},
                        {"systemPath", system.string()},
                        {"offsetMs", 1500},
                        {"mutedRanges", host::Json::parse("[[600, 660], [1800, 1830.5]]")}};
  // The graph the command builds for this input: the probe finds the quiet opening.
  must_run(kFfmpeg, {"-hide_banner", "-loglevel", "error", "-i", (by_hand / "mic.webm").string(),
                     "-t", "12", "-ac", "1", "-ar", "8000", "-acodec", "pcm_s16le", "-y",
                     (by_hand / "probe.wav").string()});
  // The probe is read once to build the graph; run_by_hand runs the probe again only so its time
  // is counted.
  auto probe = core::read_file_bytes(by_hand / "probe.wav");
  if (!probe) return 1;
  const std::vector<core::MutedRange> muted{{600, 660}, {1800, 1830.5}};
  const std::string graph = core::mix_filter_graph(
      core::microphone_chain(core::analyse_intro_ramp(*probe)), true, 1500, muted);
  // Times the two ffmpeg runs, probe then mix, on the already concatenated file.
  auto run_by_hand = [&] {
    auto start = Clock::now();
    const std::string in = (by_hand / "mic.webm").string();
    must_run(kFfmpeg,
             {"-hide_banner", "-loglevel", "error", "-i", in, "-t", "12", "-ac", "1", "-ar", "8000",
              "-acodec", "pcm_s16le", "-y", (by_hand / "probe.wav").string()});
    must_run(kFfmpeg, {"-hide_banner", "-loglevel", "error", "-i", in, "-i", system.string(),
                       "-filter_complex", graph, "-map", "[a]", "-c:a", "aac", "-b:a", "128k", "-y",
                       (by_hand / "mixed.m4a").string()});
    return std::chrono::duration<double>(Clock::now() - start).count();
  };

  std::vector<double> command_s, by_hand_s;
  CommandRun last;
  for (int i = 0; i < repetitions; ++i) {
    // Alternate, so drifts of the machine fall on both sides.
    last = run_command(app, args);
    command_s.push_back(last.seconds);
    by_hand_s.push_back(run_by_hand());
    fmt::print("run {}: command {:.2f} s, by hand {:.2f} s\n", i + 1, command_s.back(),
               by_hand_s.back());
  }
  const auto hand_output = fs::file_size(by_hand / "mixed.m4a");

  // The shell's own work in the command, timed alone (the wall times above vary with the load of
  // the machine by more than this): concatenating the parts and reading the answer.
  std::vector<double> own_s;
  // Five timed passes of just the shell's file work: concatenating into a separate file and
  // reading the by-hand mix output.
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    if (!core::concatenate_parts(parts, work.path() / "own-mic.webm")) return 1;
    auto answer = core::read_file_bytes(by_hand / "mixed.m4a");
    if (!answer) return 1;
    own_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }

  // Ratio above 1 means the command is slower than the by-hand runs; the aim is printed, not
  // checked.
  double c = median(command_s), h = median(by_hand_s);
  fmt::print(
      "\nmedian wall time: command {:.2f} s, by hand {:.2f} s, ratio {:.3f}x (aim <= 1.05x)\n", c,
      h, c / h);
  // The shell's share is its median time over the median by-hand time, as a percentage.
  fmt::print(
      "shell's own work (concatenate {} parts, read the answer): {:.0f} ms = {:.2f}% of "
      "the ffmpeg runs\n",
      parts_count, median(own_s) * 1000, median(own_s) / h * 100);
  fmt::print("answer {:.1f} MiB (by hand {:.1f} MiB), recording {:.1f} MiB in {} parts\n",
             last.answer_bytes / 1048576.0, hand_output / 1048576.0, recording_bytes / 1048576.0,
             parts_count);
  // Memory figures come from the last repetition only.
  fmt::print(
      "shell memory: {:.1f} MiB resident before the mix, peak {:.1f} MiB during it "
      "(+{:.1f} MiB; the answer itself is {:.1f} MiB)\n",
      last.before_kib / 1024.0, last.peak_kib / 1024.0, (last.peak_kib - last.before_kib) / 1024.0,
      last.answer_bytes / 1048576.0);
  return 0;
}
