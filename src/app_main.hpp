#pragma once

namespace app {

// The program's entry: plug-ins, registered state, hooks and configuration, then the event loop.
// Never returns: the process ends with the loop's exit code.
[[noreturn]] void app_main();

}  // namespace app
