/*
 * Lets a command be answered at most once: sink and flag sit in shared state, and the atomic
 * exchange lets only the first answer, from any thread, reach the sink.
 */
#include <atomic>

#include "host/command.hpp"

namespace host {

struct Resolver::Shared {
  Sink sink;
  std::atomic<bool> answered{false};
};

Resolver::Resolver(Sink sink) : shared_(std::make_shared<Shared>()) {
  shared_->sink = std::move(sink);
}

void Resolver::answer(Answer answer) const {
  if (!shared_ || shared_->answered.exchange(true)) return;
  if (shared_->sink) shared_->sink(std::move(answer));
}

bool Resolver::answered() const noexcept { return shared_ && shared_->answered.load(); }

}  // namespace host
