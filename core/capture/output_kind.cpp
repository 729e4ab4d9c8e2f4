#include "core/capture/output_kind.hpp"

#include <initializer_list>

namespace core {
namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> values) {
  for (auto v : values) {
    if (value == v) return true;
  }
  return false;
}

}  // namespace

std::string_view output_kind(const std::optional<OutputDevice>& device) {
  if (!device) return "unknown";
  // The bus outranks the port: a USB or Bluetooth device is a headset whatever its port says.
  if (one_of(device->bus, {"usb", "bluetooth"})) return "headset";
  // Virtual and network outputs: the sound does not leave through this machine's speakers.
  if (device->network || device->device_class == "abstract") return "headset";
  switch (device->active_port) {
    case OutputPort::Headphones:
    case OutputPort::Headset:
    case OutputPort::Hdmi:
    case OutputPort::Usb:
    case OutputPort::Bluetooth:
    case OutputPort::Network:
      return "headset";
    default:
      break;
  }
  if (one_of(device->form_factor, {"headphone", "headset", "hands-free"})) return "headset";
  if (device->active_port == OutputPort::Speaker || device->form_factor == "internal") {
    return "builtin";
  }
  return "unknown";
}

}  // namespace core
