// The default output's kind from its port and properties.
#include "core/capture/output_kind.hpp"

#include <gtest/gtest.h>

namespace {

using core::OutputDevice;
using core::OutputPort;

// A possible default output, absent for "no default output", and the kind string it must be
// classified as.
struct KindCase {
  const char* name;
  std::optional<OutputDevice> device;
  const char* kind;
};

// Defaults describe a plain sound device with no form factor, no bus and no network flag, so each
// case sets only what it tests.
OutputDevice device(OutputPort port, std::string form_factor = "", std::string bus = "",
                    std::string device_class = "sound", bool network = false) {
  return OutputDevice{port, std::move(form_factor), std::move(bus), std::move(device_class),
                      network};
}

// A speaker port or internal form factor gives "builtin", but a usb bus outweighs a speaker port;
// Bluetooth, USB, network, abstract class, and headset or hands-free form factors give "headset";
// pci with another port, firewire, an empty class and no device give "unknown".
const KindCase kCases[] = {
    {"no default output", std::nullopt, "unknown"},
    {"laptop speakers", device(OutputPort::Speaker, "internal", "pci"), "builtin"},
    {"speaker port alone", device(OutputPort::Speaker), "builtin"},
    {"internal device without ports", device(OutputPort::None, "internal"), "builtin"},
    {"headphone jack", device(OutputPort::Headphones, "internal", "pci"), "headset"},
    {"headset port", device(OutputPort::Headset, "", "pci"), "headset"},
    {"HDMI or DisplayPort monitor", device(OutputPort::Hdmi, "", "pci"), "headset"},
    {"USB speakers", device(OutputPort::Speaker, "speaker", "usb"), "headset"},
    {"Bluetooth headphones", device(OutputPort::None, "headphone", "bluetooth"), "headset"},
    {"Bluetooth port", device(OutputPort::Bluetooth), "headset"},
    {"USB port", device(OutputPort::Usb), "headset"},
    {"network sink", device(OutputPort::None, "", "", "sound", true), "headset"},
    {"network port", device(OutputPort::Network), "headset"},
    {"virtual sink", device(OutputPort::None, "", "", "abstract"), "headset"},
    {"headset form factor", device(OutputPort::None, "headset"), "headset"},
    {"hands-free form factor", device(OutputPort::None, "hands-free"), "headset"},
    {"line out on a PCI card", device(OutputPort::Other, "", "pci"), "unknown"},
    {"FireWire interface", device(OutputPort::None, "", "firewire"), "unknown"},
    {"nothing described", device(OutputPort::None, "", "", ""), "unknown"},
};

// Each case's name is streamed into the failure message, so a mismatch shows which device was
// misclassified.
TEST(OutputKind, ClassifiesTheDefaultOutput) {
  for (const KindCase& c : kCases) {
    EXPECT_EQ(core::output_kind(c.device), c.kind) << c.name;
  }
}

}  // namespace
