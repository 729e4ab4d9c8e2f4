/*
 * Routes SIGTERM, SIGINT and SIGHUP through GLib's main loop to a callback, and removes the
 * sources again on destruction.
 */
#include "exit_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace host::gtk {

ExitSignals::ExitSignals(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) {
    sources_[i] = g_unix_signal_add(
        signals[i],
        [](gpointer self) -> gboolean {
          static_cast<ExitSignals*>(self)->on_signal_();
          // The source is kept, so a repeated signal calls the callback again.
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

ExitSignals::~ExitSignals() {
  for (unsigned source : sources_)
    if (source != 0) g_source_remove(source);
}

}  // namespace host::gtk
