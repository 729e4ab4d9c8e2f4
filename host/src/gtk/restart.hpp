#pragma once
// The application restart: a fresh process of the same executable, then this one ends.

namespace host::gtk {

// Starts the running executable again with the same arguments and environment, then ends this
// process with code 0 (1 when the new process could not be started).
[[noreturn]] void start_fresh_instance_and_exit();

}  // namespace host::gtk
