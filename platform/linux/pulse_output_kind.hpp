#pragma once
// The default output device on PulseAudio: the default sink's active port and its properties.
#include "core/capture/output_kind.hpp"

namespace platform {

class PulseOutputKindProbe final : public core::OutputKindProbe {
 public:
  std::optional<core::OutputDevice> default_output(std::chrono::milliseconds limit) override;
};

}  // namespace platform
