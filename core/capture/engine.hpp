#pragma once
// System-audio capture: at most one per engine, from the first capturable output into
// "system.wav" of a recording session (32-bit float PCM, interleaved).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/capture/poisonable_mutex.hpp"
#include "core/capture/sink_state.hpp"
#include "core/capture/source.hpp"
#include "host/json.hpp"

namespace core {

// What a stop reports about the finished capture.
struct CaptureSummary {
  std::string path;  // of "system.wav", as UTF-8 text
  std::uint64_t first_sample_at_ms = 0;
  std::uint64_t bytes = 0;
  std::uint64_t callbacks = 0;
  std::int32_t last_status = 0;
  std::uint64_t last_needed = 0;
  // Stretches of the track written as silence (holes, changes of output) and their length.
  std::uint64_t gaps = 0;
  std::uint64_t gap_ms = 0;
};

host::OrderedJson capture_summary_json(const CaptureSummary& summary);

// The first capturable output within the limit, or the error text the commands answer.
std::expected<std::unique_ptr<CaptureSource>, std::string> first_capturable_output(
    CaptureService& service, std::chrono::milliseconds limit);

inline constexpr std::chrono::seconds kOutputLookupLimit{10};
inline constexpr std::chrono::seconds kStartConfirmLimit{10};
inline constexpr std::chrono::seconds kStopConfirmLimit{10};

class CaptureEngine {
 public:
  explicit CaptureEngine(CaptureService& service) : service_(service) {}
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  // Starts capturing into <session dir>/system.wav. Holds the capture lock throughout, both waits
  // (up to 10 s each) included.
  std::expected<void, std::string> start(const std::filesystem::path& data_dir,
                                         std::string_view session_id);

  // Stops the running capture and finishes its file; nullopt when none runs. Holds the capture
  // lock only to take the capture out, then waits up to 10 s for the source.
  std::expected<std::optional<CaptureSummary>, std::string> stop();

 private:
  // Members are released source first, then the state, then the path.
  struct Capture {
    std::filesystem::path path;
    std::shared_ptr<SinkState> state;
    std::unique_ptr<CaptureSource> source;
  };

  CaptureService& service_;
  PoisonableMutex slot_mutex_;
  std::optional<Capture> slot_;  // guarded by slot_mutex_
};

}  // namespace core
