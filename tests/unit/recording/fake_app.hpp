#pragma once
// An application handle without a display: windows that record what is done to them, emitted
// events kept in order, and the registered state of a real start (data directory in a temp folder).
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dir/state.hpp"
#include "core/lan/peers.hpp"
#include "core/server/handle.hpp"
#include "host/app.hpp"
#include "host/command.hpp"

namespace test {

class FakeApp;

class FakeWindow : public host::Window {
 public:
  FakeWindow(FakeApp& app, std::string label) : app_(app), label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void eval_script(std::string) override {}
  void set_title(std::string) override {}
  void close() override;
  void destroy() override;

 private:
  FakeApp& app_;
  std::string label_;
};

class FakeApp : public host::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path data_dir = ".") {
    state_.manage<core::ServerHandle>();
    state_.manage<core::LanPeers>();
    state_.manage<core::MigrateResult>();
    state_.manage<core::EffectiveDataDir>();
    state<core::EffectiveDataDir>().path = std::move(data_dir);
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
  void emit(std::string_view event, const host::Json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.emplace_back(std::string(event), payload);
  }
  host::ListenerId listen_once(std::string, std::function<void(const host::Json&)>) override {
    return 0;
  }
  void unlisten(host::ListenerId) override {}
  void exit(int) override {}
  [[noreturn]] void restart() override { std::abort(); }
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return std::filesystem::temp_directory_path();
  }
  std::expected<std::filesystem::path, std::string> resource_dir() const override {
    return std::filesystem::temp_directory_path();
  }

  // What happened so far: "close:<label>" and "destroy:<label>" in order.
  std::vector<std::string> window_calls() const {
    std::lock_guard lock(mutex_);
    return window_calls_;
  }
  std::vector<std::pair<std::string, host::Json>> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  void forget_effects() {
    std::lock_guard lock(mutex_);
    window_calls_.clear();
    emitted_.clear();
  }

 private:
  friend class FakeWindow;
  void record(std::string call, const std::string& label, bool remove) {
    std::lock_guard lock(mutex_);
    window_calls_.push_back(std::move(call) + ":" + label);
    if (remove) windows_.erase(label);
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
  std::vector<std::string> window_calls_;
  std::vector<std::pair<std::string, host::Json>> emitted_;
};

// A close only asks; the window stays until something destroys it.
inline void FakeWindow::close() { app_.record("close", label_, false); }
inline void FakeWindow::destroy() { app_.record("destroy", label_, true); }

// A fake application that outlives the test: a fallback thread keeps a reference to it while it
// sleeps. Kept (and freed) at process exit.
inline FakeApp* long_lived_app() {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<FakeApp>> apps;
  std::lock_guard lock(mutex);
  return apps.emplace_back(std::make_unique<FakeApp>()).get();
}

// Runs a command body synchronously and gives its answer.
inline host::Answer call(FakeApp& app, void (*run)(host::CommandMessage&), std::string name,
                         host::Json args) {
  host::Answer answer = host::Rejection{"<no answer>"};
  host::CommandMessage m;
  m.name = std::move(name);
  m.payload = std::move(args);
  m.window_label = "main";
  m.app = &app;
  m.resolver = host::Resolver([&answer](host::Answer a) { answer = std::move(a); });
  run(m);
  return answer;
}

inline std::string rejection_of(const host::Answer& a) {
  return std::holds_alternative<host::Rejection>(a) ? std::get<host::Rejection>(a).message
                                                    : "<not a rejection>";
}

}  // namespace test
