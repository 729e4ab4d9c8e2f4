// Exit with a code asked from a worker thread, the paths the handle gives, the default icon and
// the window's size limits.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <thread>

#include "tests/e2e/support/harness.hpp"

namespace {

TEST(HostExit, ExitCodeFromAWorkerAndHandlePaths) {
  static std::array<std::uint8_t, 4 * 4 * 4> pixels{};
  pixels.fill(0xff);

  std::string data_dir, resource_dir, icon_name;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  e2e::AppSpec spec;
  spec.windows[0].width = 1280;
  spec.windows[0].height = 800;
  spec.windows[0].min_width = 880;
  spec.windows[0].min_height = 560;
  spec.icon = host::Icon{pixels, 4, 4};
  spec.env["XDG_DATA_HOME"] = (e2e::scratch_dir() / "data").string();
  spec.files["/index.html"] = e2e::page("await ipc.invoke('quit', {});");
  spec.commands = [&](host::CommandMessage& m) {
    if (m.name != "quit") return false;
    const auto app_data_dir = m.app->app_data_dir();
    data_dir = app_data_dir ? app_data_dir->string() : "error: " + app_data_dir.error();
    resource_dir = m.app->resource_dir().value_or("").string();
    if (const char* name = gtk_window_get_default_icon_name()) icon_name = name;
    auto* window = GTK_WIDGET(g_list_model_get_item(gtk_window_get_toplevels(), 0));
    gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
    gtk_widget_measure(window, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr, nullptr,
                       nullptr);
    gtk_widget_measure(window, GTK_ORIENTATION_VERTICAL, -1, &min_height, nullptr, nullptr,
                       nullptr);
    g_object_unref(window);
    std::thread([app = m.app] {
      app->exit(7);
      app->exit(9);  // the first request wins
    }).detach();
    m.resolver.resolve(nullptr);
    return true;
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));

  EXPECT_FALSE(out.timed_out);
  EXPECT_EQ(out.exit_code, 7);
  // The window is still open: the exit ends the loop without destroying it.
  EXPECT_EQ(out.run_event_lines(),
            (std::vector<std::string>{"Ready", "ExitRequested 7", "Exit 7"}));
  EXPECT_EQ(data_dir, (e2e::scratch_dir() / "data" / "com.quorix.e2e").string());
  EXPECT_EQ(resource_dir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  EXPECT_EQ(icon_name, "com.quorix.e2e");
  EXPECT_EQ(std::pair(width, height), std::pair(1280, 800));
  // The window cannot be made smaller than its content's minimum.
  EXPECT_GE(min_width, 880);
  EXPECT_GE(min_height, 560);
  EXPECT_LT(min_width, 1000);
  EXPECT_LT(min_height, 700);
}

}  // namespace
