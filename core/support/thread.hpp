#pragma once
// The shell's own background threads: unnamed, detached, with the default stack size.
#include <functional>

namespace core {

// Starts the body on a new detached thread; a thread that cannot start is a fatal stop.
void spawn_thread(std::function<void()> body);

}  // namespace core
