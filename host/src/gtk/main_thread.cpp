#include "main_thread.hpp"

#include <glib.h>

#include <thread>

namespace host::gtk {
namespace {

std::thread::id main_thread_id;

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  post_to_main(std::move(work));
}

void post_to_main(std::function<void()> work) {
  // Same priority for every post: GLib dispatches equal-priority sources in the order they were
  // attached, so work posted from one thread runs in the order it was posted.
  // (g_main_context_invoke would run it at once on the main thread, which this must not do.)
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), free_work);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace host::gtk
