/*
 * Runs save-all rounds. request gives each round a new number, emits it to the listening windows,
 * records their labels as waiting and queues the callback. Each answer or closed window removes a
 * label. finish ends the round when the set is empty or when a timer thread reaches the limit. All
 * state sits in one shared Rounds under its mutex, and finish compares numbers, so a late timer or
 * answer cannot end a newer round.
 */
#include "core/save_all/save_all.hpp"

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/support/thread.hpp"

namespace core {

// Ends round `number` if it is still under way and runs what waited for it, outside the lock
// (a `then` may ask for a new round).
void SaveAllRounds::Rounds::finish(std::uint64_t number) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex);
    // The timer and the last answer can both reach this point; only the first whose number matches
    // `running` takes the callbacks.
    if (running != number) return;
    running = 0;
    waiting.clear();
    due.swap(then);
  }
  for (auto& next : due) next();
}

// Takes `label` off the running round's list; ends the round when nobody is left.
void SaveAllRounds::Rounds::answered(std::string_view label, std::uint64_t number) {
  {
    std::lock_guard lock(mutex);
    // window_gone passes 0 when no round was running, and 0 never matches a round.
    if (number == 0 || running != number) return;
    auto it = waiting.find(label);
    if (it == waiting.end()) return;
    waiting.erase(it);
    if (!waiting.empty()) return;
  }
  finish(number);
}

void SaveAllRounds::request(host::AppHandle& app, std::function<void()> then,
                            std::chrono::milliseconds limit) {
  const std::vector<std::string> listening = app.windows_listening(kSaveAllEvent);
  std::uint64_t number = 0;
  {
    std::lock_guard lock(rounds_->mutex);
    if (rounds_->running != 0) {
      rounds_->then.push_back(std::move(then));
      return;
    }
    if (!listening.empty()) {
      // Numbers start at 1 and only grow, which keeps 0 free to mean no round.
      number = ++rounds_->last;
      rounds_->running = number;
      rounds_->waiting = {listening.begin(), listening.end()};
      rounds_->then.push_back(std::move(then));
    }
  }
  if (number == 0) {
    // When no window listens, no round starts and the callback runs at once on the caller's
    // thread.
    then();
    return;
  }
  app.emit(kSaveAllEvent, host::Json{{"round", number}});
  // The timer holds the shared Rounds, so its later finish call still has valid state.
  spawn_thread([rounds = rounds_, number, limit] {
    std::this_thread::sleep_for(limit);
    rounds->finish(number);
  });
}

void SaveAllRounds::answered(std::string_view label, std::uint64_t round) {
  rounds_->answered(label, round);
}

void SaveAllRounds::window_gone(std::string_view label) {
  std::uint64_t running = 0;
  {
    std::lock_guard lock(rounds_->mutex);
    running = rounds_->running;
  }
  rounds_->answered(label, running);
}

void save_all_then(host::AppHandle& app, std::function<void()> then,
                   std::chrono::milliseconds limit) {
  app.state<SaveAllRounds>().request(app, std::move(then), limit);
}

void save_all_window_gone(host::AppHandle& app, std::string_view label) {
  app.state<SaveAllRounds>().window_gone(label);
}

}  // namespace core
