// The program restart_test starts: the first instance restarts itself from a worker thread, the
// second exits. Each writes what it saw to $QUORIX_RESTART_DIR/log.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "host/builder.hpp"
#include "tests/e2e/support/memory_assets.hpp"

namespace {

const char* kind_name(host::RunEventKind kind) {
  switch (kind) {
    case host::RunEventKind::Ready:
      return "Ready";
    case host::RunEventKind::QuitRequested:
      return "QuitRequested";
    case host::RunEventKind::ExitRequested:
      return "ExitRequested";
    case host::RunEventKind::Exit:
      return "Exit";
    case host::RunEventKind::WindowCloseRequested:
      return "WindowCloseRequested";
    case host::RunEventKind::WindowDestroyed:
      return "WindowDestroyed";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::getenv("QUORIX_RESTART_DIR");
  int runs = 0;
  std::ifstream(dir / "count") >> runs;
  std::ofstream(dir / "count") << ++runs;
  std::ofstream log(dir / "log", std::ios::app);
  log << "run " << runs << " args";
  for (int i = 1; i < argc; ++i) log << ' ' << argv[i];
  const char* mark = std::getenv("QUORIX_RESTART_MARK");
  log << " mark " << (mark ? mark : "-") << std::endl;

  host::AppContext context;
  context.identity.identifier = "com.quorix.e2e.restart";
  // As the shipped application: the next instance must get the lock that this one holds.
  context.single_instance = true;
  context.assets = std::make_shared<e2e::MemoryAssets>(std::map<std::string, std::string>{});
  host::Builder builder;
  builder.setup([runs](host::AppHandle& app) {
    if (runs == 1) {
      std::thread([&app] { app.restart(); }).detach();
    } else {
      app.exit(3);
    }
  });
  auto app = std::move(builder).build(std::move(context));
  if (!app) return 99;
  return (*app)->run_returning([&log](host::AppHandle&, const host::RunEvent& event) {
    log << "event " << kind_name(event.kind) << ' ' << event.exit_code << std::endl;
    return host::CloseDecision::Proceed;
  });
}
