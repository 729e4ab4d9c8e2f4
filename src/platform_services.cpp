/*
 * Creates the Linux backends: PulseAudio capture and output-kind probe, and the Avahi mDNS
 * browser. Each is registered in the state registry under the core interface it implements.
 */
#include "src/platform_services.hpp"

#include <memory>
#include <utility>

#include "core/capture/engine.hpp"
#include "core/capture/output_kind.hpp"
#include "core/lan/browser.hpp"
#include "platform/linux/avahi_browser.hpp"
#include "platform/linux/pulse_capture.hpp"
#include "platform/linux/pulse_output_kind.hpp"

namespace app {

void provide_platform_services(host::StateRegistry& state) {
  auto capture = std::make_shared<platform::PulseCaptureService>();
  // The same capture object is also handed to the engine below, so the registered service and the
  // engine work on one backend.
  state.provide<core::CaptureService>(capture);
  state.manage<core::CaptureEngine>(*capture);  // at most one system-audio capture per process
  state.provide<core::OutputKindProbe>(std::make_shared<platform::PulseOutputKindProbe>());
  // A browser that fails to create is simply skipped.
  if (auto browser = platform::AvahiBrowser::create()) {
    state.provide<core::MdnsBrowser>(std::shared_ptr<core::MdnsBrowser>(std::move(*browser)));
  }
}

}  // namespace app
