#pragma once
// One command message as the page would send it, and the answer it got.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "host/command.hpp"

namespace quorix_test {

// A command message whose answer, and the thread that gave it, can be awaited.
struct Call {
  host::CommandMessage message;
  std::shared_ptr<std::promise<std::pair<host::Answer, std::thread::id>>> promise =
      std::make_shared<std::promise<std::pair<host::Answer, std::thread::id>>>();
  std::future<std::pair<host::Answer, std::thread::id>> future = promise->get_future();

  Call(host::AppHandle& app, std::string name, host::Payload payload) {
    message.name = std::move(name);
    message.payload = std::move(payload);
    message.window_label = "main";
    message.app = &app;
    message.resolver = host::Resolver([p = promise](host::Answer a) {
      p->set_value({std::move(a), std::this_thread::get_id()});
    });
  }

  // The answer, waiting up to five seconds for a task command.
  std::optional<host::Answer> answer() {
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
    return future.get().first;
  }
};

// Runs a command body on this thread and gives its answer ("<no answer>" when it gave none).
inline host::Answer call(host::AppHandle& app, void (*run)(host::CommandMessage&), std::string name,
                         host::Json args) {
  Call c(app, std::move(name), std::move(args));
  run(c.message);
  if (c.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return host::Rejection{"<no answer>"};
  }
  return c.future.get().first;
}

inline std::string rejection_of(const std::optional<host::Answer>& a) {
  if (!a || !std::holds_alternative<host::Rejection>(*a)) return "<not a rejection>";
  return std::get<host::Rejection>(*a).message;
}

}  // namespace quorix_test
