/*
 * Stands in for the host application in server tests, keeping windows and emitted events in memory
 * so tests can read back what was sent. find_window gives only the optional "main" FakeWindow,
 * which stores every evaluated script and wakes waiters through a condition variable. FakeApp
 * records each emitted event and then runs the once-listeners registered for that name on the
 * emitting thread, after removing them and releasing its lock. Each class guards its lists with
 * its own mutex, so test threads and background threads may use them at the same time.
 */
#pragma once
// A small stand-in for the framework's application handle: one optional window "main" that
// records the scripts it is given, recorded events, once-listeners run on the emitting thread.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/data_dir/state.hpp"
#include "core/server/handle.hpp"
#include "host/app.hpp"

namespace quorix_test {

class FakeWindow : public host::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  // Notifies after each append so that wait_for_script checks its count again.
  void eval_script(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
    changed_.notify_all();
  }
  void set_title(std::string) override {}
  void close() override {}
  void destroy() override {}

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  // Waits until `count` scripts contain the text; gives whether that happened in time.
  bool wait_for_script(const std::string& text, std::chrono::milliseconds timeout,
                       std::size_t count = 1) const {
    std::unique_lock lock(mutex_);
    // Counts scripts that contain the text, not occurrences within them: wait_for_script("x", t,
    // 2) needs two separate scripts holding "x".
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t found = 0;
      for (const auto& script : scripts_) found += script.find(text) != std::string::npos;
      return found >= count;
    });
  }

 private:
  std::string label_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> scripts_;
};

struct EmittedEvent {
  std::string name;
  host::Json payload;
};

class FakeApp : public host::AppHandle {
 public:
  FakeApp(std::filesystem::path app_data_dir, std::filesystem::path resource_dir,
          bool with_main_window = true)
      : app_data_dir_(std::move(app_data_dir)), resource_dir_(std::move(resource_dir)) {
    if (with_main_window) main_ = std::make_shared<FakeWindow>("main");
    // The state types are registered at construction, so code under test finds them through
    // state().
    state().manage<core::ServerHandle>();
    state().manage<core::MigrateResult>();
    state().manage<core::EffectiveDataDir>();
  }

  std::shared_ptr<host::Window> find_window(std::string_view label) override {
    return label == "main" ? main_ : nullptr;
  }
  FakeWindow* main_window() const { return main_.get(); }

  void emit(std::string_view event, const host::Json& payload) override {
    // Handlers are moved out and erased under the lock and called only after it is released, so a
    // handler may emit or listen again without deadlock, and each one runs at most once.
    std::vector<std::function<void(const host::Json&)>> due;
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), payload});
      // Every listener for this event name is taken, not just the first.
      for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (it->second.first == event) {
          due.push_back(std::move(it->second.second));
          it = listeners_.erase(it);
        } else {
          ++it;
        }
      }
      changed_.notify_all();
    }
    for (auto& handler : due) handler(payload);
  }
  host::ListenerId listen_once(std::string event,
                               std::function<void(const host::Json&)> handler) override {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and grow by one with each registration, so no id is given twice.
    listeners_.emplace(++next_id_, std::make_pair(std::move(event), std::move(handler)));
    return next_id_;
  }
  void unlisten(host::ListenerId id) override {
    // Declared before the lock so that it is destroyed after the lock is released; an unknown or
    // already fired id is ignored.
    std::function<void(const host::Json&)> dropped;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    if (auto it = listeners_.find(id); it != listeners_.end()) {
      dropped = std::move(it->second.second);
      listeners_.erase(it);
    }
  }
  std::size_t listener_count() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
  }
  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool wait_for_events(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
  }

  void exit(int) override {}
  [[noreturn]] void restart() override { std::abort(); }

  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    // An empty path stands for a missing directory and becomes an error string.
    if (app_data_dir_.empty()) return std::unexpected("no home directory");
    return app_data_dir_;
  }
  std::expected<std::filesystem::path, std::string> resource_dir() const override {
    if (resource_dir_.empty()) return std::unexpected("no resource directory");
    return resource_dir_;
  }

 private:
  std::filesystem::path app_data_dir_, resource_dir_;
  std::shared_ptr<FakeWindow> main_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<EmittedEvent> events_;
  std::map<host::ListenerId, std::pair<std::string, std::function<void(const host::Json&)>>>
      listeners_;
  host::ListenerId next_id_ = 0;
};

// A fake that lives to the end of the process: the server's detached reader and watchdog threads
// keep a reference to the handle after a test has finished with it.
inline FakeApp& lasting_fake_app(std::filesystem::path app_data_dir,
                                 std::filesystem::path resource_dir, bool with_main_window = true) {
  // Neither the list nor any FakeApp is ever deleted, so references stay valid until the process
  // ends.
  static std::vector<FakeApp*>* apps = new std::vector<FakeApp*>();
  apps->push_back(new FakeApp(std::move(app_data_dir), std::move(resource_dir), with_main_window));
  return *apps->back();
}

}  // namespace quorix_test
