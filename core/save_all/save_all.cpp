#include "core/save_all/save_all.hpp"

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/support/thread.hpp"

namespace core {
namespace {

struct Round {
  std::mutex mutex;
  std::uint64_t running = 0;  // the number of the round under way; 0 when none is
  std::uint64_t last = 0;
  std::set<std::string, std::less<>> waiting;
  std::vector<std::function<void()>> then;
};

Round& round_state() {
  static Round round;
  return round;
}

// Ends round `number` if it is still under way and runs what waited for it, outside the lock
// (a `then` may ask for a new round).
void finish(std::uint64_t number) {
  Round& round = round_state();
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(round.mutex);
    if (round.running != number) return;
    round.running = 0;
    round.waiting.clear();
    due.swap(round.then);
  }
  for (auto& then : due) then();
}

// Takes `label` off the running round's list; ends the round when nobody is left.
void answered(std::string_view label, std::uint64_t number) {
  Round& round = round_state();
  {
    std::lock_guard lock(round.mutex);
    if (number == 0 || round.running != number) return;
    auto it = round.waiting.find(label);
    if (it == round.waiting.end()) return;
    round.waiting.erase(it);
    if (!round.waiting.empty()) return;
  }
  finish(number);
}

}  // namespace

void save_all_then(host::AppHandle& app, std::function<void()> then,
                   std::chrono::milliseconds limit) {
  const std::vector<std::string> listening = app.windows_listening(kSaveAllEvent);
  Round& round = round_state();
  std::uint64_t number = 0;
  {
    std::lock_guard lock(round.mutex);
    if (round.running != 0) {
      round.then.push_back(std::move(then));
      return;
    }
    if (!listening.empty()) {
      number = ++round.last;
      round.running = number;
      round.waiting = {listening.begin(), listening.end()};
      round.then.push_back(std::move(then));
    }
  }
  if (number == 0) {
    then();
    return;
  }
  app.emit(kSaveAllEvent, host::Json{{"round", number}});
  spawn_thread([number, limit] {
    std::this_thread::sleep_for(limit);
    finish(number);
  });
}

void save_all_done(std::string_view label, std::uint64_t round) { answered(label, round); }

void save_all_window_gone(std::string_view label) {
  std::uint64_t running = 0;
  {
    std::lock_guard lock(round_state().mutex);
    running = round_state().running;
  }
  answered(label, running);
}

}  // namespace core
