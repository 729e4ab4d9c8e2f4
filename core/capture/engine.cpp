/*
 * Runs at most one system-audio capture at a time. start checks the session, creates its
 * directory, finds a capturable output, opens system.wav with a zero-length 48 kHz stereo header,
 * attaches handlers that feed a shared SinkState, and waits for the source to confirm the start
 * before storing the capture in the slot. stop takes the capture out under the slot lock and stops
 * its source. Under the state's file lock it then rewrites the header with the real length and
 * format, closes the file and reports the counters as a CaptureSummary. The slot mutex orders
 * start against stop, and the file mutex orders the final header against handler writes.
 */
#include "core/capture/engine.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/capture/wav_header.hpp"
#include "core/recording/session_id.hpp"
#include "core/support/console.hpp"
#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/utf8.hpp"

namespace core {
namespace {

constexpr std::string_view kPoisoned = "采集状态锁已中毒";
constexpr std::string_view kAlreadyCapturing = "ALREADY_CAPTURING: 已有一路系统音频在采集";
constexpr std::string_view kNoOutput =
    "NO_PERMISSION: 拿不到可采集的显示器(通常是未授予屏幕录制权限)";

// Appends the system's text for the error number to the message.
std::unexpected<std::string> fail(std::string_view what, int error) {
  return std::unexpected(std::string(what) + os_error_text(error));
}

// Writes the whole header at offset 0; the errno of a failure, 0 when done.
int write_header(int fd, std::uint64_t bytes, std::uint32_t rate, std::uint16_t channels) {
  // The handlers write with pwrite, which leaves the file position after the first header, so the
  // seek is what makes the rewrite at stop land on offset 0 instead of after the data.
  if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
  // wav_data_length keeps the length within what the 32-bit RIFF fields hold; at start bytes is 0,
  // so the header describes an empty track.
  const WavHeader header = wav_header(wav_data_length(bytes, channels), rate, channels);
  return write_all(fd, header.data(), header.size());
}

}  // namespace

host::OrderedJson capture_summary_json(const CaptureSummary& summary) {
  // The page and its tests may compare the text, so the members keep this order; later members
  // come after the earlier ones.
  return host::OrderedJson{{"path", summary.path},
                           {"first_sample_at_ms", summary.first_sample_at_ms},
                           {"bytes", summary.bytes},
                           {"callbacks", summary.callbacks},
                           {"last_status", summary.last_status},
                           {"last_needed", summary.last_needed},
                           {"gaps", summary.gaps},
                           {"gap_ms", summary.gap_ms}};
}

std::expected<std::unique_ptr<CaptureSource>, std::string> first_capturable_output(
    CaptureService& service, std::chrono::milliseconds limit) {
  // A success that carries a null source is treated the same as no output.
  auto source = service.first_capturable_output(limit);
  if (source && *source) return std::move(*source);
  // Only a timeout gets its own text; NoOutput and a null source both answer kNoOutput.
  if (!source && source.error() == LookupFailure::TimedOut) {
    return std::unexpected(std::string("取可共享内容") + "超时");
  }
  return std::unexpected(std::string(kNoOutput));
}

std::expected<void, std::string> CaptureEngine::start(const std::filesystem::path& data_dir,
                                                      std::string_view session_id) {
  // Checked before the id becomes part of a path.
  if (!is_valid_session_id(session_id)) return std::unexpected(std::string(kInvalidSessionId));
  const std::filesystem::path dir = session_dir(data_dir, session_id);
  // The directory is made before the lock is taken, so a start refused as already capturing still
  // leaves it in place.
  if (auto error = create_dir_all(dir)) {
    return fail("screen_audio_start: create_dir_all failed: ", error.value());
  }
  const std::filesystem::path path = dir / "system.wav";

  PoisonableMutex::Guard slot(slot_mutex_);
  if (slot.poisoned()) return std::unexpected(std::string(kPoisoned));
  // A second start is refused rather than replacing the running capture.
  if (slot_) return std::unexpected(std::string(kAlreadyCapturing));

  auto source = first_capturable_output(service_, kOutputLookupLimit);
  if (!source) return std::unexpected(std::move(source.error()));

  // O_TRUNC makes a new start of the same session overwrite its earlier system.wav.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail("建系统音轨文件失败: ", errno);
  // Without this placeholder, a file that stop never finishes would not be a valid WAV.
  if (int error = write_header(fd, 0, 48000, 2)) {
    ::close(fd);
    return fail("写 WAV 头失败: ", error);
  }
  // From here the state owns the descriptor, so each early return below leaves closing it to the
  // state's destructor, once the dropped source has released the handlers' copies.
  auto state = std::make_shared<SinkState>(fd);

  // The handlers hold the state: a buffer in flight while the capture is released stays valid.
  auto attached = (*source)->attach(SourceHandlers{
      .buffer = [state](const AudioBuffer& buffer) { state->handle(buffer); },
      .gap = [state](std::chrono::steady_clock::time_point resumed) { state->fill_gap(resumed); },
  });
  if (!attached) return std::unexpected("挂载音频输出失败: " + attached.error());

  // On Failed or TimedOut the source is released without a stop call, and the file keeps its empty
  // header.
  switch ((*source)->start(kStartConfirmLimit)) {
    case StartOutcome::Started:
      break;
    case StartOutcome::TimedOut:
      return std::unexpected(std::string("启动采集") + "超时");
    case StartOutcome::Failed:
      return std::unexpected(std::string("START_FAILED: 采集启动失败"));
  }
  // The capture is stored only after a confirmed start, so stop never sees a half-started one.
  slot_ = Capture{path, std::move(state), std::move(*source)};
  return {};
}

std::expected<std::optional<CaptureSummary>, std::string> CaptureEngine::stop() {
  std::optional<Capture> capture;
  {
    PoisonableMutex::Guard slot(slot_mutex_);
    if (slot.poisoned()) return std::unexpected(std::string(kPoisoned));
    // Emptying the slot here lets a new start proceed while this stop waits for the source.
    capture = std::exchange(slot_, std::nullopt);
  }
  // No running capture is a success with no summary, not an error.
  if (!capture) return std::nullopt;

  // The source stops before the counters are read, so no later buffer changes the length written
  // into the header; a timeout here is not reported.
  capture->source->stop(kStopConfirmLimit);

  SinkState& state = *capture->state;
  std::uint64_t bytes = 0;
  std::uint32_t rate = 48000;
  std::uint16_t channels = 2;
  {
    std::lock_guard file(state.file_mutex);
    bytes = state.bytes();
    if (auto format = state.format()) {
      // The clamps keep the gap_ms division below from dividing by zero; a 44100 Hz stereo stream
      // gives a 44100 Hz, 2-channel header.
      rate = std::max<std::uint32_t>(format->sample_rate, 8000);
      channels = std::max<std::uint16_t>(format->channels, 1);
    }
    if (state.fd() >= 0) {
      if (int error = write_header(state.fd(), bytes, rate, channels)) {
        // On this error the summary is lost, and the file is closed by the state's destructor.
        return fail("回填 WAV 头失败: ", error);
      }
      (void)state.close_file();
    }
  }
  const std::int32_t last_status = state.last_status.load();
  const std::uint64_t callbacks = state.callbacks.load();
  const std::uint64_t last_needed = state.last_needed.load();
  print_stdout_line("[screen-audio] 收尾: 回调 " + std::to_string(callbacks) + " 次, 写入 " +
                    std::to_string(bytes) + " 字节, 取值状态 " + std::to_string(last_status) +
                    ", 上游要求缓冲 " + std::to_string(last_needed) + " 字节");
  const std::uint64_t gaps = state.gaps.load();
  // Silence bytes over bytes per second: at 48 kHz stereo, 384000 bytes make one second, so 192000
  // bytes give 500 ms.
  const std::uint64_t gap_ms =
      state.silence_bytes.load() * 1000 / (std::uint64_t{rate} * channels * 4);
  if (gaps > 0) {
    print_stdout_line("[screen-audio] 断档 " + std::to_string(gaps) + " 处, 以静音补齐 " +
                      std::to_string(gap_ms) + " 毫秒");
  }
  return CaptureSummary{path_display_text(capture->path),
                        state.first_sample_at_ms.load(),
                        bytes,
                        callbacks,
                        last_status,
                        last_needed,
                        gaps,
                        gap_ms};
}

}  // namespace core
