#pragma once
// What kind of device the computer's sound plays on: the page records system audio without
// asking only when it goes to headphones or a device like them.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The type of the output's active port, as far as the shell tells them apart.
enum class OutputPort { None, Speaker, Headphones, Headset, Hdmi, Usb, Bluetooth, Network, Other };

// The default output device as the sound system describes it.
struct OutputDevice {
  OutputPort active_port = OutputPort::None;
  std::string form_factor;   // "internal", "headphone", "headset", ... or empty
  std::string bus;           // "pci", "usb", "bluetooth", ... or empty
  std::string device_class;  // "sound", "abstract" (a virtual device), ... or empty
  bool network = false;      // the device plays on another machine
};

// Reads the default output device. Implemented by the platform backend.
class OutputKindProbe {
 public:
  virtual ~OutputKindProbe() = default;
  // The default output, or nullopt when there is none or the system did not answer in time.
  virtual std::optional<OutputDevice> default_output(std::chrono::milliseconds limit) = 0;
};

// "builtin", "headset" or "unknown".
std::string_view output_kind(const std::optional<OutputDevice>& device);

// How long the kind waits for the sound system before it answers "unknown".
inline constexpr std::chrono::seconds kOutputKindLimit{3};

}  // namespace core
