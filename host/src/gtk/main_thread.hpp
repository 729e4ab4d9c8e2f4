#pragma once
// GTK and WebKit are touched only on the main thread. These helpers let any thread hand work to it
// without waiting.
#include <functional>

namespace host::gtk {

// Remembers the calling thread as the main thread (called once, when the application is built).
void mark_main_thread();
bool on_main_thread();

// Runs the work now when called on the main thread, else queues it on the main context.
void run_on_main(std::function<void()> work);
// Always queues the work, also on the main thread: for operations that must not re-enter the
// signal handler that asked for them (closing a window from its own close request).
void post_to_main(std::function<void()> work);

}  // namespace host::gtk
