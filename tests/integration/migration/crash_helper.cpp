// A process that moves a data folder and reports on standard output: "progress <copied>" per
// file, "restarted" when it would restart (then it exits 0), "error <text>" (exit 2), or the
// refusal of the command (exit 3). Usage: crash_helper APP_DATA_DIR OLD_DIR NEW_DIR
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/migration/begin.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

class ReportingApp : public quorix_test::FakeApp {
 public:
  using FakeApp::FakeApp;
  void emit(std::string_view event, const host::Json& payload) override {
    if (event == "migrate-progress") {
      std::printf("progress %s\n", payload["copied"].dump().c_str());
    } else if (event == "migrate-error") {
      std::printf("error %s\n", payload.dump().c_str());
      std::fflush(stdout);
      ::_exit(2);
    }
    std::fflush(stdout);
  }
  [[noreturn]] void restart() override {
    std::printf("restarted\n");
    std::fflush(stdout);
    ::_exit(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  // No resource folder: a rollback's server launch fails quietly, as it may.
  auto* app = new ReportingApp(argv[1], "", false);
  app->use_data_dir(argv[2]);
  auto begun = core::begin_data_dir_migration(
      *app, app->state<core::ServerHandle>(), app->state<core::EffectiveDataDir>(),
      app->state<core::RunningMigration>(), argv[3], "auto");
  if (!begun) {
    std::printf("refused %s\n", begun.error().c_str());
    return 3;
  }
  for (;;) ::pause();  // the worker ends the process
}
