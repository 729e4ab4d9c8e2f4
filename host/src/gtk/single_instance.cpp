/*
 * Keeps one running instance per user and guarded folder through an exclusive flock on a
 * runtime-folder file named from the identifier and a hash of the folder path. claim must come
 * first, since it sets the lock and socket paths. The holder then calls listen, and each
 * connection on the Unix socket beside the lock runs on_present; a later start calls
 * ask_to_present instead. release undoes both, and the destructor calls it.
 */
#include "single_instance.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace host::gtk {
namespace {

// A stable name for the guarded folder (FNV-1a), so both instances agree across builds.
std::string folder_key(const std::filesystem::path& folder) {
  std::uint64_t hash = 1469598103934665603ull;
  // Normalizing first makes "/a/./b" and "/a/b" give the same key; {:016x} pads the hash to 16 hex
  // digits.
  for (unsigned char c : folder.lexically_normal().string()) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return fmt::format("{:016x}", hash);
}

}  // namespace

bool SingleInstance::claim(const std::string& identifier, const std::filesystem::path& guarded) {
  std::filesystem::path runtime = g_get_user_runtime_dir();
  std::string stem = identifier + "-" + folder_key(guarded);
  std::filesystem::path lock_path = runtime / (stem + ".lock");
  socket_path_ = runtime / (stem + ".sock");
  // sun_path must also hold the terminating NUL; a longer path clears socket_path_, which turns
  // listen and ask_to_present into no-ops while the lock still works.
  if (socket_path_.native().size() >= sizeof(sockaddr_un::sun_path)) socket_path_.clear();

  std::error_code ignored;
  std::filesystem::create_directories(runtime, ignored);
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) {
    error_ =
        fmt::format("cannot open the instance lock {}: {}", lock_path.string(), g_strerror(errno));
    // lock_fd_ stays -1 here, so listen later does nothing.
    return true;  // no lock possible: run rather than refuse to start
  }
  // The lock lasts until lock_fd_ is closed, and O_CLOEXEC keeps a spawned process from inheriting
  // it. Any flock failure counts as another instance holding it.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
  ::close(lock_fd_);
  lock_fd_ = -1;
  return false;
}

void SingleInstance::listen(std::function<void()> on_present) {
  if (lock_fd_ < 0 || socket_path_.empty()) return;
  on_present_ = std::move(on_present);
  // The lock is ours, so a socket file left by an instance that crashed is stale.
  ::unlink(socket_path_.c_str());
  GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
  service_ = g_socket_service_new();
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    error_ = fmt::format("cannot listen on {}: {}", socket_path_.string(), error->message);
    g_error_free(error);
    g_clear_object(&service_);
  } else {
    ::chmod(socket_path_.c_str(), 0600);
    // this is the signal's data, so the object must outlive the service; release, also run by the
    // destructor, stops the service first.
    g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
    g_socket_service_start(service_);
  }
  g_object_unref(address);
}

gboolean SingleInstance::on_incoming(GSocketService*, GSocketConnection*, GObject*, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->on_present_) instance->on_present_();
  return FALSE;  // the connection closes when GIO drops it
}

bool SingleInstance::ask_to_present() const {
  if (socket_path_.empty()) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path_.native().copy(address.sun_path, sizeof(address.sun_path) - 1);
  // The first instance may still be starting: its socket appears once its loop runs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Each attempt uses a new socket, 100 ms apart for up to 5 s: about 50 tries before giving up
  // with false.
  do {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (connected) send_present_request(fd);
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void send_present_request(int fd) { (void)!::send(fd, "present\n", 8, MSG_NOSIGNAL); }

void SingleInstance::release() {
  if (service_ != nullptr) {
    // The socket file is unlinked only when this object runs the service.
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_clear_object(&service_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace host::gtk
