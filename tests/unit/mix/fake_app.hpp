#pragma once
// An application handle that only holds registered state: enough for the mix, which reads the
// data directory in use and nothing else of the framework.
#include <cstdlib>
#include <filesystem>

#include "core/data_dir/state.hpp"
#include "host/app.hpp"

namespace core {

class FakeApp : public host::AppHandle {
 public:
  explicit FakeApp(const std::filesystem::path& data_dir) {
    state().manage<EffectiveDataDir>();
    state().get<EffectiveDataDir>().path = data_dir;
  }
  std::shared_ptr<host::Window> find_window(std::string_view) override { return nullptr; }
  void emit(std::string_view, const host::Json&) override {}
  host::ListenerId listen_once(std::string, std::function<void(const host::Json&)>) override {
    return 0;
  }
  void unlisten(host::ListenerId) override {}
  void exit(int) override {}
  [[noreturn]] void restart() override { std::abort(); }
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return std::unexpected("no data dir in tests");
  }
  std::expected<std::filesystem::path, std::string> resource_dir() const override {
    return std::unexpected("no resource dir in tests");
  }
};

}  // namespace core
