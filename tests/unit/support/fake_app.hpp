#pragma once
// The one application handle without a display, shared by the unit and integration tests: windows
// that record what is done to them, emitted events kept in order, once-listeners run on the
// emitting thread, and the registered state of a real start (less the platform's services, which
// a test provides itself when it needs them).
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dir/state.hpp"
#include "core/lan/peers.hpp"
#include "core/migration/state.hpp"
#include "core/recording/live.hpp"
#include "core/save_all/save_all.hpp"
#include "core/server/access.hpp"
#include "core/server/handle.hpp"
#include "host/app.hpp"

namespace quorix_test {

class FakeApp;

// A window that keeps the scripts it was given; close and destroy are told to its application.
class FakeWindow : public host::Window {
 public:
  FakeWindow(FakeApp& app, std::string label) : app_(app), label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void eval_script(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
    changed_.notify_all();
  }
  void set_title(std::string title) override {
    std::lock_guard lock(mutex_);
    titles_.push_back(std::move(title));
  }
  std::vector<std::string> titles() const {
    std::lock_guard lock(mutex_);
    return titles_;
  }
  // A close only asks; the window stays until something destroys it.
  void close() override;
  void destroy() override;

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  // Waits until `count` scripts contain the text; gives whether that happened in time.
  bool wait_for_script(const std::string& text, std::chrono::milliseconds timeout,
                       std::size_t count = 1) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t found = 0;
      for (const auto& script : scripts_) found += script.find(text) != std::string::npos;
      return found >= count;
    });
  }

 private:
  FakeApp& app_;
  std::string label_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> scripts_;
  std::vector<std::string> titles_;
};

// A clipboard whose HTML flavour is what the test put there; a read answers at once.
class FakeClipboard : public host::Clipboard {
 public:
  void read_html(TextHandler done) override {
    std::expected<std::string, std::string> html;
    {
      std::lock_guard lock(mutex_);
      html = html_;
    }
    done(std::move(html));
  }
  void put_html(std::expected<std::string, std::string> html) {
    std::lock_guard lock(mutex_);
    html_ = std::move(html);
  }

 private:
  std::mutex mutex_;
  std::expected<std::string, std::string> html_;
};

struct EmittedEvent {
  std::string name;
  host::Json payload;
};

struct FakeAppOptions {
  std::filesystem::path app_data_dir;  // empty: cannot be resolved ("no home directory")
  std::filesystem::path resource_dir;  // empty: cannot be resolved ("no resource directory")
  bool with_main_window = true;
  bool register_state = true;  // the registered state of a real start
};

class FakeApp : public host::AppHandle {
 public:
  explicit FakeApp(FakeAppOptions options = {})
      : app_data_dir_(std::move(options.app_data_dir)),
        resource_dir_(std::move(options.resource_dir)) {
    if (options.with_main_window) open_window("main");
    if (!options.register_state) return;
    state_.manage<core::ServerHandle>();
    state_.manage<core::LanPeers>();
    state_.manage<core::MigrateResult>();
    state_.manage<core::EffectiveDataDir>();
    state_.manage<core::RunningMigration>();
    state_.manage<core::ServerAccess>();
    state_.manage<core::LiveRecording>();
    state_.manage<core::SaveAllRounds>();
  }
  FakeApp(std::filesystem::path app_data_dir, std::filesystem::path resource_dir,
          bool with_main_window = true)
      : FakeApp(
            FakeAppOptions{std::move(app_data_dir), std::move(resource_dir), with_main_window}) {}

  // Sets the data directory in use, as start-up would.
  void use_data_dir(std::filesystem::path dir) {
    state<core::EffectiveDataDir>().set(std::move(dir));
  }

  void open_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_[label] = std::make_shared<FakeWindow>(*this, label);
  }
  std::shared_ptr<host::Window> find_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }
  // The window's page listens to the event through the framework (plugin:event|listen).
  void page_listens(const std::string& label, const std::string& event) {
    std::lock_guard lock(mutex_);
    page_listeners_.emplace(label, event);
  }
  std::vector<std::string> windows_listening(std::string_view event) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, listened] : page_listeners_)
      if (listened == event && windows_.contains(label)) labels.push_back(label);
    return labels;
  }
  FakeWindow* main_window() {
    std::lock_guard lock(mutex_);
    auto it = windows_.find("main");
    return it == windows_.end() ? nullptr : it->second.get();
  }

  void emit(std::string_view event, const host::Json& payload) override {
    std::vector<std::function<void(const host::Json&)>> due;
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), payload});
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
    listeners_.emplace(++next_id_, std::make_pair(std::move(event), std::move(handler)));
    return next_id_;
  }
  void unlisten(host::ListenerId id) override {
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
  // What was done to windows so far: "close:<label>" and "destroy:<label>" in order.
  std::vector<std::string> window_calls() const {
    std::lock_guard lock(mutex_);
    return window_calls_;
  }
  void forget_effects() {
    std::lock_guard lock(mutex_);
    window_calls_.clear();
    events_.clear();
  }

  // Installed menus are kept in order; after refuse_menus every install fails with that text.
  std::expected<void, std::string> set_menu(host::Menu menu) override {
    std::lock_guard lock(mutex_);
    if (menu_refusal_) return std::unexpected(*menu_refusal_);
    menus_.push_back(std::move(menu));
    return {};
  }
  void refuse_menus(std::string error) {
    std::lock_guard lock(mutex_);
    menu_refusal_ = std::move(error);
  }
  std::vector<host::Menu> menus() const {
    std::lock_guard lock(mutex_);
    return menus_;
  }

  host::Clipboard& clipboard() override { return clipboard_; }
  FakeClipboard& fake_clipboard() { return clipboard_; }

  // Exit codes asked for, in order; nothing ends.
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
  }
  std::vector<int> exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }
  [[noreturn]] void restart() override { std::abort(); }
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    if (app_data_dir_.empty()) return std::unexpected("no home directory");
    return app_data_dir_;
  }
  std::expected<std::filesystem::path, std::string> resource_dir() const override {
    if (resource_dir_.empty()) return std::unexpected("no resource directory");
    return resource_dir_;
  }

 private:
  friend class FakeWindow;
  void record(std::string call, const std::string& label, bool remove) {
    std::shared_ptr<FakeWindow> removed;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    window_calls_.push_back(std::move(call) + ":" + label);
    if (auto it = windows_.find(label); remove && it != windows_.end()) {
      removed = std::move(it->second);
      windows_.erase(it);
    }
  }

  std::filesystem::path app_data_dir_, resource_dir_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
  std::set<std::pair<std::string, std::string>> page_listeners_;  // (window, event)
  std::vector<std::string> window_calls_;
  std::vector<EmittedEvent> events_;
  std::map<host::ListenerId, std::pair<std::string, std::function<void(const host::Json&)>>>
      listeners_;
  host::ListenerId next_id_ = 0;
  std::vector<host::Menu> menus_;
  std::optional<std::string> menu_refusal_;
  std::vector<int> exit_codes_;
  FakeClipboard clipboard_;
};

inline void FakeWindow::close() { app_.record("close", label_, false); }
inline void FakeWindow::destroy() { app_.record("destroy", label_, true); }

// A fake that lives to the end of the process: detached threads (the server's readers and
// watchdog, a flush fallback) keep a reference to the handle after a test is done with it.
inline FakeApp& lasting_fake_app(FakeAppOptions options = {}) {
  static auto* apps = new std::vector<FakeApp*>();
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  apps->push_back(new FakeApp(std::move(options)));
  return *apps->back();
}
inline FakeApp& lasting_fake_app(std::filesystem::path app_data_dir,
                                 std::filesystem::path resource_dir, bool with_main_window = true) {
  return lasting_fake_app(
      FakeAppOptions{std::move(app_data_dir), std::move(resource_dir), with_main_window});
}

}  // namespace quorix_test
