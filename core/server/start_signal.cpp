/*
 * Implements a multi-sender, single-receiver queue over one shared SignalState guarded by its
 * mutex. Each SignalSender adds itself to senders when constructed and removes itself when
 * destroyed, waking the receiver when the count reaches zero. send queues a signal only while the
 * receiver lives. receive_until hands out queued signals before it reports the channel as closed.
 */
#include "core/server/start_signal.hpp"

namespace core {

SignalSender::SignalSender(std::shared_ptr<detail::SignalState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

// Delegating to the main constructor makes every copy count as a sender.
SignalSender::SignalSender(const SignalSender& other) : SignalSender(other.state_) {}

SignalSender::~SignalSender() {
  std::lock_guard lock(state_->mutex);
  if (--state_->senders == 0) state_->changed.notify_all();
}

void SignalSender::send(ServerStartSignal signal) const {
  std::lock_guard lock(state_->mutex);
  if (!state_->receiver_alive) return;
  state_->queue.push_back(signal);
  state_->changed.notify_all();
}

SignalReceiver::SignalReceiver(std::shared_ptr<detail::SignalState> state)
    : state_(std::move(state)) {}

SignalReceiver::~SignalReceiver() {
  if (!state_) return;  // moved from
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  state_->queue.clear();
}

ReceiveResult SignalReceiver::receive_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  // wait_until returns the predicate's result. True with an empty queue means every sender is gone
  // (Closed); false means the deadline passed.
  const bool woke = state_->changed.wait_until(
      lock, deadline, [&] { return !state_->queue.empty() || state_->senders == 0; });
  if (!state_->queue.empty()) {
    const ServerStartSignal signal = state_->queue.front();
    state_->queue.pop_front();
    return {ReceiveStatus::Received, signal};
  }
  return {woke ? ReceiveStatus::Closed : ReceiveStatus::TimedOut};
}

std::optional<ServerStartSignal> SignalReceiver::receive() {
  // The largest time point stands for an unlimited wait.
  auto result = receive_until(std::chrono::steady_clock::time_point::max());
  if (result.status == ReceiveStatus::Received) return result.signal;
  return std::nullopt;
}

SignalChannel make_signal_channel() {
  auto state = std::make_shared<detail::SignalState>();
  return SignalChannel{SignalReceiver(state), SignalSender(state)};
}

}  // namespace core
