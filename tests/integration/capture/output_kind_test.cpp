// The output kind of sinks made with the properties real devices carry.
#include <gtest/gtest.h>

#include "src/commands/commands.hpp"
#include "tests/integration/capture/pulse_server.hpp"

namespace {

using namespace capturetest;

// A sink's property string paired with the output kind the command must answer for it.
struct SinkCase {
  const char* properties;
  const char* kind;
};

// Internal PCI is builtin; USB, Bluetooth and a headphone form factor are headsets; PCI without a
// form factor and FireWire are unknown.
const SinkCase kSinks[] = {
    {"device.class=sound device.form_factor=internal device.bus=pci", "builtin"},
    {"device.class=sound device.bus=usb", "headset"},
    {"device.class=sound device.bus=bluetooth device.form_factor=headset", "headset"},
    {"device.class=sound device.form_factor=headphone device.bus=pci", "headset"},
    {"device.class=sound device.bus=pci", "unknown"},
    {"device.class=sound device.bus=firewire", "unknown"},
};

TEST(OutputKind, FollowsTheDefaultSinksProperties) {
  REQUIRE_PULSE_SERVER();
  // A private server, because the loop changes the default sink.
  PrivateServer server;
  ShellApp app;
  EXPECT_EQ(json_of(call(app, app::run_audio_output_kind, "audio_output_kind")), "headset")
      << "a null sink is a virtual device";
  for (const SinkCase& c : kSinks) {
    SCOPED_TRACE(c.properties);
    // The sink keeps one name across iterations. At the end of each iteration `made_default` is
    // destroyed before `sink`, so the old default is back before the module is unloaded.
    LoadedModule sink("module-null-sink", {"sink_name=quorix_kind_sink",
                                           std::string("sink_properties='") + c.properties + "'"});
    DefaultSink made_default("quorix_kind_sink");
    EXPECT_EQ(json_of(call(app, app::run_audio_output_kind, "audio_output_kind")), c.kind);
  }
}

TEST(CapturePermission, GrantedWhileTheDefaultSinkHasAMonitor) {
  REQUIRE_PULSE_SERVER();
  ShellApp app;
  // A missing, null, false or true probe all answer "granted".
  for (host::Json args : {host::Json::object(), host::Json{{"probe", nullptr}},
                          host::Json{{"probe", false}}, host::Json{{"probe", true}}}) {
    EXPECT_EQ(json_of(call(app, app::run_screen_audio_permission, "screen_audio_permission", args)),
              "granted")
        << args.dump();
  }
  EXPECT_EQ(json_of(call(app, app::run_screen_audio_request_permission,
                         "screen_audio_request_permission")),
            true);
}

// A probe that is neither boolean nor null is rejected with the argument error. This test has no
// server check.
TEST(CapturePermission, AMalformedProbeRejectsTheCall) {
  ShellApp app;
  for (host::Json probe : {host::Json("yes"), host::Json(1)}) {
    auto answer =
        call(app, app::run_screen_audio_permission, "screen_audio_permission", {{"probe", probe}});
    ASSERT_TRUE(std::holds_alternative<host::Rejection>(answer));
    EXPECT_NE(std::get<host::Rejection>(answer).message.find(
                  "invalid args `probe` for command `screen_audio_permission`"),
              std::string::npos);
  }
}

}  // namespace
