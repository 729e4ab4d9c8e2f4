#pragma once

namespace app {

// The program's entry and the one place the program is put together: registered state, the
// platform's services, hooks and configuration, then the event loop.
// Never returns: the process ends with the loop's exit code.
[[noreturn]] void app_main();

}  // namespace app
