// shell open hands web and mail links to the desktop's default handler, and nothing else: a fake
// handler registered for many schemes in a private XDG data folder records what reaches it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "config/capability.hpp"
#include "host/src/common/plugin_router.hpp"
#include "host/src/gtk/plugin_groups.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(quorix_test::read_file(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ShellOpen, OnlyTheThreeSchemesReachTheDefaultHandler) {
  quorix_test::TempDir root;
  const auto opened = root / "opened.txt";
  const auto handler = root / "opener.sh";
  // The fake handler appends its first argument, the link it was asked to open, as one line of
  // opened.txt.
  quorix_test::write_file(handler,
                          "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  ::chmod(handler.c_str(), 0755);
  // Refused schemes and text/plain are registered too, so any open that should have been blocked
  // still reaches the fake handler and shows up in the file.
  const char* kinds[] = {"x-scheme-handler/http",   "x-scheme-handler/https",
                         "x-scheme-handler/mailto", "x-scheme-handler/javascript",
                         "x-scheme-handler/file",   "x-scheme-handler/ftp",
                         "x-scheme-handler/data",   "text/plain"};
  std::string mime_types, defaults = "[Default Applications]\n";
  for (const char* kind : kinds) {
    mime_types += std::string(kind) + ";";
    defaults += std::string(kind) + "=quorix-fake-opener.desktop\n";
  }
  // %u in Exec stands for the single URI being opened.
  quorix_test::write_file(
      root / "data/applications/quorix-fake-opener.desktop",
      "[Desktop Entry]\nType=Application\nName=Fake opener\nExec=" + handler.string() +
          " %u\nMimeType=" + mime_types + "\nNoDisplay=true\n");
  quorix_test::write_file(root / "config/mimeapps.list", defaults);
  quorix_test::write_file(root / "note.txt", "a text file");
  // The empty folder replaces the system data and config search paths, so no real handler on the
  // machine can take a link.
  std::filesystem::create_directories(root / "empty");
  // Before GIO's first look at the handlers: it reads them once per process.
  quorix_test::ScopedEnv data_home("XDG_DATA_HOME", (root / "data").string());
  quorix_test::ScopedEnv data_dirs("XDG_DATA_DIRS", (root / "empty").string());
  quorix_test::ScopedEnv config_home("XDG_CONFIG_HOME", (root / "config").string());
  quorix_test::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (root / "empty").string());

  host::Capability capability = *config::build_capability();
  host::PluginRouter router(capability, "quorix://localhost", host::gtk::plugin_groups());
  auto open = [&](host::Json args, std::string window = "main") {
    // The promise is shared because the resolver holds a copy and may fire after the router has
    // returned.
    auto promise = std::make_shared<std::promise<host::Answer>>();
    auto future = promise->get_future();
    host::CommandMessage message;
    message.name = "plugin:shell|open";
    message.payload = std::move(args);
    message.window_label = std::move(window);
    message.page_origin = "quorix://localhost";
    message.resolver =
        host::Resolver([promise](host::Answer a) { promise->set_value(std::move(a)); });
    router.route(message);
    // The launch finishes on this thread's main context.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Pumps the thread's default main context until the answer comes or 10 s pass.
    while (future.wait_for(0s) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
    if (future.wait_for(0s) != std::future_status::ready)
      return host::Answer{host::Rejection{"<no answer>"}};
    return future.get();
  };
  auto refusal = [](const host::Answer& answer) {
    auto* r = std::get_if<host::Rejection>(&answer);
    // "<opened>" stands in for success, so a search for refusal text in it fails.
    return r ? r->message : std::string("<opened>");
  };

  const std::vector<std::string> allowed = {"https://example.com/a?b=c", "HTTP://example.com/",
                                            "mailto:someone@example.com"};
  for (const std::string& link : allowed) {
    host::Answer answer = open({{"path", link}});
    EXPECT_TRUE(std::holds_alternative<host::Json>(answer)) << link << ": " << refusal(answer);
  }
  // A leading space, a single slash after https:, and a mailto with no address are refused just as
  // the other schemes and plain paths are.
  const std::vector<std::string> refused = {" https://example.com",
                                            "javascript:alert(1)",
                                            "file://" + (root / "note.txt").string(),
                                            (root / "note.txt").string(),
                                            "ftp://example.com/",
                                            "data:text/plain,hi",
                                            "https:/example.com",
                                            "mailto:"};
  for (const std::string& link : refused)
    EXPECT_NE(refusal(open({{"path", link}})).find("may not be opened"), std::string::npos) << link;
  // Naming a program with "with" is refused even for an allowed link.
  EXPECT_NE(refusal(open({{"path", "https://example.com"}, {"with", "firefox"}}))
                .find("default program only"),
            std::string::npos);
  // The same link is refused when the request claims to come from window "main2".
  EXPECT_NE(refusal(open({{"path", "https://example.com"}}, "main2")).find("not allowed on window"),
            std::string::npos);

  // The handler runs as a child process: wait for the three links, then a little longer for any
  // that should not have come.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (lines_of(opened).size() < 3 && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
  // The extra half second gives a refused link that was launched anyway time to be written, so it
  // would show in the comparison.
  std::this_thread::sleep_for(500ms);
  auto received = lines_of(opened);
  // Sorted because the handler processes run concurrently and may append in any order.
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received, (std::vector<std::string>{"http://example.com/", "https://example.com/a?b=c",
                                                "mailto:someone@example.com"}));
}

}  // namespace
