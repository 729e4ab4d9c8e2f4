/*
 * Provides an AppHandle with no windows, whose events, listeners and exit do nothing, and a Call
 * that sends one command through it. Call builds a CommandMessage for window "main" whose resolver
 * fulfils a shared promise with the answer and the id of the thread that gave it. answer() then
 * waits on the matching future. rejection() turns an answer into its rejection text so it can be
 * compared.
 */
#pragma once
// A window-less application handle for driving commands in unit tests.
#include <filesystem>
#include <future>
#include <thread>

#include "core/data_dir/state.hpp"
#include "core/lan/peers.hpp"
#include "core/server/handle.hpp"
#include "host/command.hpp"

namespace test {

class FakeApp : public host::AppHandle {
 public:
  explicit FakeApp(bool register_state = true) {
    // With false, none of the four state types is registered.
    if (!register_state) return;
    state_.manage<core::ServerHandle>();
    state_.manage<core::LanPeers>();
    state_.manage<core::MigrateResult>();
    state_.manage<core::EffectiveDataDir>();
  }
  std::shared_ptr<host::Window> find_window(std::string_view) override { return nullptr; }
  void emit(std::string_view, const host::Json&) override {}
  host::ListenerId listen_once(std::string, std::function<void(const host::Json&)>) override {
    return 0;
  }
  void unlisten(host::ListenerId) override {}
  void exit(int) override {}
  // Declared [[noreturn]], so it must not return and aborts instead.
  [[noreturn]] void restart() override { std::abort(); }
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return std::filesystem::temp_directory_path() / "quorix-dispatch-test";
  }
  std::expected<std::filesystem::path, std::string> resource_dir() const override {
    return std::filesystem::temp_directory_path();
  }
};

// One command call and the answer it got, with the thread that answered.
struct Call {
  host::CommandMessage message;
  std::shared_ptr<std::promise<std::pair<host::Answer, std::thread::id>>> promise =
      std::make_shared<std::promise<std::pair<host::Answer, std::thread::id>>>();
  // Must stay declared after promise, because default member initialisers run in declaration order
  // and promise has to exist before get_future is called.
  std::future<std::pair<host::Answer, std::thread::id>> future = promise->get_future();

  Call(host::AppHandle& app, std::string name, host::Payload payload) {
    message.name = std::move(name);
    message.payload = std::move(payload);
    message.window_label = "main";
    message.app = &app;
    // The lambda holds its own copy of the shared pointer, which keeps the promise alive for an
    // answer that arrives after the Call is gone.
    message.resolver = host::Resolver([p = promise](host::Answer a) {
      p->set_value({std::move(a), std::this_thread::get_id()});
    });
  }

  // The answer, waiting up to five seconds for a task command.
  std::optional<host::Answer> answer() {
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
    // A future gives up its value only once, so answer yields a result once per Call.
    return future.get().first;
  }
};

inline std::string rejection(const std::optional<host::Answer>& a) {
  // A missing answer, or one that is not a rejection, gives a placeholder text, so a comparison
  // against a message fails with a readable value.
  if (!a || !std::holds_alternative<host::Rejection>(*a)) return "<not a rejection>";
  return std::get<host::Rejection>(*a).message;
}

}  // namespace test
