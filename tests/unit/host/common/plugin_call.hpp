#pragma once
// Calls "plugin:" commands through the real permission check and command rows, as the framework
// does for a page, with an application handle that knows only its data and resource folders.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "config/capability.hpp"
#include "host/app.hpp"
#include "host/src/common/plugin_router.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace quorix_test {

inline constexpr const char* kOwnOrigin = "quorix://localhost";

// The shipped capability with the toolkit-free command groups.
class Plugins {
 public:
  explicit Plugins(std::filesystem::path data_dir = {})
      : app_(FakeAppOptions{std::move(data_dir), "/opt/quorix", false, false}),
        capability_(*config::build_capability()),
        router_(capability_, kOwnOrigin,
                {host::fs_plugin_commands(), host::path_plugin_commands(),
                 host::resources_plugin_commands()}) {}

  // The answer, waiting for a task command; a Rejection "<no answer>" when none came in 10 s.
  host::Answer call(const std::string& name, host::Payload payload,
                    const std::string& window = "main", const std::string& origin = kOwnOrigin) {
    auto promise = std::make_shared<std::promise<host::Answer>>();
    auto future = promise->get_future();
    host::CommandMessage message;
    message.name = name;
    message.payload = std::move(payload);
    message.window_label = window;
    message.page_origin = origin;
    message.app = &app_;
    message.resolver =
        host::Resolver([promise](host::Answer a) { promise->set_value(std::move(a)); });
    router_.route(message);
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return host::Rejection{"<no answer>"};
    return future.get();
  }

  const host::Capability& capability() const { return capability_; }
  const host::PluginRouter& router() const { return router_; }

 private:
  FakeApp app_;
  host::Capability capability_;
  host::PluginRouter router_;
};

inline std::string error_of(const host::Answer& answer) {
  auto* rejection = std::get_if<host::Rejection>(&answer);
  return rejection != nullptr ? rejection->message : "";
}

inline bool passed(const host::Answer& answer) {
  return !std::holds_alternative<host::Rejection>(answer);
}

// A home folder with its Downloads, an application data directory with its recordings folder,
// and a folder beside them that no scope reaches. HOME and XDG_CONFIG_HOME point here while it
// lives (no user-dirs file: the download folder is $HOME/Downloads).
struct TempDirForPlugins {
  TempDir root;
  std::filesystem::path home = root / "home";
  std::filesystem::path downloads = home / "Downloads";
  std::filesystem::path data = home / ".local/share/com.quorix.desktop";
  std::filesystem::path recordings = data / "recordings";
  std::filesystem::path outside = root / "outside";
  ScopedEnv home_env{"HOME", home.string()};
  ScopedEnv config_env{"XDG_CONFIG_HOME", (root / "config").string()};

  TempDirForPlugins() {
    for (const auto& dir : {downloads, recordings, outside})
      std::filesystem::create_directories(dir);
  }
};

// A write_file body: the JSON header, a 0 byte, the contents.
inline host::Bytes write_body(const host::Json& header, std::string_view contents) {
  std::string text = header.dump();
  host::Bytes body(text.begin(), text.end());
  body.push_back(0);
  body.insert(body.end(), contents.begin(), contents.end());
  return body;
}

}  // namespace quorix_test
