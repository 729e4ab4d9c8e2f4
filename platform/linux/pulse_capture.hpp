#pragma once
// System-audio capture on PulseAudio: a record stream on the monitor of the default sink,
// float32, 48000 Hz, 2 channels. The monitor carries everything the sink plays.
#include "core/capture/source.hpp"

namespace platform {

class PulseCaptureService final : public core::CaptureService {
 public:
  std::expected<std::unique_ptr<core::CaptureSource>, core::LookupFailure> first_capturable_output(
      std::chrono::milliseconds limit) override;
};

}  // namespace platform
