#pragma once
// One running instance per user and data folder, as a desktop user expects of an application:
// the first start holds a lock in the user's runtime folder and listens on a socket beside it;
// a later start asks that instance to show its main window and ends.
#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <string>

namespace host::gtk {

class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance() { release(); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock for `guarded` (the application data folder). True: this is the first
  // instance. False: another one holds it (or the lock could not be made, see `error`).
  bool claim(const std::string& identifier, const std::filesystem::path& guarded);
  // First instance: calls `on_present` on the main thread whenever a later start asks.
  void listen(std::function<void()> on_present);
  // Later instance: asks the first one to present its window; gives up after a few seconds.
  bool ask_to_present() const;
  // Lets the lock and socket go (before a restart starts the next instance).
  void release();

  const std::string& error() const noexcept { return error_; }

 private:
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection,
                              GObject* source, gpointer self);

  int lock_fd_ = -1;
  std::filesystem::path socket_path_;
  GSocketService* service_ = nullptr;
  std::function<void()> on_present_;
  std::string error_;
};

// Sends a later start's request on a connected socket. The first instance may have dropped the
// connection already (the connection alone is its cue): that is no failure, and raises no SIGPIPE.
void send_present_request(int fd);

}  // namespace host::gtk
