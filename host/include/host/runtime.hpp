#pragma once
// The async runtime on which task commands run: a fixed pool of worker threads.
#include <functional>

namespace host {

// Runs the task on a worker thread; nothing waits for it. May be called from any thread.
void spawn_task(std::function<void()> task);

}  // namespace host
