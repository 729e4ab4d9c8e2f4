#pragma once
// The start-up signal of one server launch: a channel from the ready handler and the output reader
// to the watchdog.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace core {

enum class ServerStartSignal {
  Ready,   // the server announced that it listens
  Exited,  // the server's standard output ended
};

namespace detail {
struct SignalState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ServerStartSignal> queue;
  int senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

// A sending end; copies are further senders. The channel closes for the receiver once every
// sender is gone. A send after the receiver is gone is dropped.
class SignalSender {
 public:
  explicit SignalSender(std::shared_ptr<detail::SignalState> state);
  SignalSender(const SignalSender& other);
  SignalSender& operator=(const SignalSender&) = delete;
  ~SignalSender();
  void send(ServerStartSignal signal) const;

 private:
  std::shared_ptr<detail::SignalState> state_;
};

enum class ReceiveStatus { Received, TimedOut, Closed };

struct ReceiveResult {
  ReceiveStatus status;
  ServerStartSignal signal = ServerStartSignal::Exited;  // meaningful when Received
};

class SignalReceiver {
 public:
  explicit SignalReceiver(std::shared_ptr<detail::SignalState> state);
  SignalReceiver(SignalReceiver&&) noexcept = default;
  SignalReceiver(const SignalReceiver&) = delete;
  ~SignalReceiver();

  ReceiveResult receive_until(std::chrono::steady_clock::time_point deadline);
  // Waits without a limit; nullopt when the channel is closed.
  std::optional<ServerStartSignal> receive();

 private:
  std::shared_ptr<detail::SignalState> state_;
};

struct SignalChannel {
  SignalReceiver receiver;
  SignalSender sender;
};

SignalChannel make_signal_channel();

}  // namespace core
