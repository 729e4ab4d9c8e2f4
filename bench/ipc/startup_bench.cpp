// (3) From process start to the window's load-finished: a window of the framework (asset table,
// bridge, GtkApplication) against a bare WebKitGTK window loading the same page from a custom
// scheme. The program starts itself as the child for each run, alternating the two kinds; each
// figure is the median over the runs.
#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ipc/bare_view.hpp"
#include "host/builder.hpp"
#include "tests/e2e/support/display.hpp"

// Passed to posix_spawn so each child inherits the parent's environment, including the display and
// GSK_RENDERER set in main.
extern char** environ;

namespace {

namespace fs = std::filesystem;
// Timed runs per kind, after one warm-up each; median() takes index 6 of 12, the upper middle.
constexpr int kRuns = 12;
constexpr std::size_t kScriptMegabytes = 11;  // about the size of the product's main bundle

// The page: an HTML file, a style sheet and one large script module, like the product's front end.
std::map<std::string, std::string> page_files() {
  std::string script;
  // Each line is about 80 bytes (a 60-letter string cycling a to z), appended until the text
  // reaches 11 MiB; it is regenerated identically on every call, so the parent and both children
  // agree on keys and sizes.
  for (int i = 0; script.size() < (kScriptMegabytes << 20); ++i)
    script +=
        "export const text" + std::to_string(i) + " = \"" + std::string(60, 'a' + i % 26) + "\";\n";
  script += "document.body.dataset.ready = 'yes';\n";
  return {
      {"/index.html",
       "<!doctype html><html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" "
       "href=\"app.css\">"
       "<script type=\"module\" src=\"app.js\"></script></head><body><div "
       "id=\"app\">loading</div></body></html>"},
      {"/app.css", "body { font-family: sans-serif; margin: 0; }\n#app { padding: 2em; }\n"},
      {"/app.js", script},
  };
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- children ---------------------------------------------------------------------------------

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  // Only the finished event counts; the flush is needed because stdout is a pipe and would
  // otherwise stay buffered, leaving the parent blocked.
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::fputs("loaded\n", stdout);
  std::fflush(stdout);
}

// Both kinds are told apart only by how the window was made: the signal is the same.
void watch_first_window() {
  // Takes toplevel 0 as the page's window and its child as the web view; get_item returns a new
  // reference, released once the signal is connected.
  GListModel* windows = gtk_window_get_toplevels();
  auto* window = GTK_WINDOW(g_list_model_get_item(windows, 0));
  g_signal_connect(gtk_window_get_child(window), "load-changed", G_CALLBACK(on_load_changed),
                   nullptr);
  g_object_unref(window);
}

// The generated table: brotli streams in the program's data, looked up by key.
class PrecompressedAssets final : public host::AssetTable {
 public:
  // Pairs each compressed file written by the parent with its uncompressed size, taken from a
  // fresh page_files().
  explicit PrecompressedAssets(const fs::path& dir) {
    for (const auto& [key, content] : page_files()) {
      std::string brotli = read_file(dir / ("compressed" + key));
      entries_[key] = {std::vector<std::uint8_t>(brotli.begin(), brotli.end()), content.size()};
    }
  }
  // Unknown keys give nullopt; found ones return the stored bytes and original size.
  std::optional<host::Asset> find(std::string_view key) const override {
    auto it = entries_.find(std::string(key));
    if (it == entries_.end()) return std::nullopt;
    return host::Asset{it->second.first, it->second.second};
  }

 private:
  std::map<std::string, std::pair<std::vector<std::uint8_t>, std::size_t>> entries_;
};

int run_framework(const fs::path& dir) {
  host::AppContext context;
  context.identity.identifier = "com.quorix.bench.startup";
  context.windows.emplace_back();
  context.windows.back().label = "main";
  context.assets = std::make_shared<PrecompressedAssets>(dir);
  host::Builder builder;
  // The only hook is the load watcher; the run never ends by itself, since the parent kills the
  // child with SIGTERM.
  builder.setup([](host::AppHandle&) { watch_first_window(); });
  auto app = std::move(builder).build(std::move(context));
  if (!app) return 1;
  return (*app)->run_returning({});
}

int run_bare(const fs::path& dir) {
  // Static so the files outlive the window, as open_bare_window requires.
  static std::map<std::string, std::string> files;
  for (const auto& [key, content] : page_files()) files[key] = read_file(dir / ("plain" + key));
  gtk_init();
  bench::open_bare_window(&files, "index.html", [](const std::string&) { return std::string(); });
  watch_first_window();
  // Never returns; only the parent's SIGTERM ends this child.
  for (;;) g_main_context_iteration(nullptr, TRUE);
}

// ---- parent -----------------------------------------------------------------------------------

void write_files(const fs::path& dir) {
  fs::create_directories(dir / "plain");
  fs::create_directories(dir / "compressed");
  for (const auto& [key, content] : page_files()) {
    std::ofstream(dir / ("plain" + key), std::ios::binary) << content;
    // Output room is the encoder's worst-case bound plus slack; `size` goes in as capacity and
    // comes back as the bytes written, at quality 9.
    std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 1024, '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    std::ofstream(dir / ("compressed" + key), std::ios::binary) << out;
  }
}

// Milliseconds from the spawn to the child's "loaded" line.
double time_one(const std::string& self, const char* kind, const fs::path& dir) {
  // The child's stdout becomes the pipe's write end and its copy of the read end is closed.
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string kind_arg = kind, dir_arg = dir.string();
  char* argv[] = {const_cast<char*>(self.c_str()), kind_arg.data(), dir_arg.data(), nullptr};
  // Taken before the spawn so process creation is part of the figure.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read() returns 0 when the child exits without printing,
  // instead of blocking forever.
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  auto end = std::chrono::steady_clock::now();
  close(fds[0]);
  // The child is killed and reaped once its line is read, so the next run starts without it.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  // End of stream or any other first line aborts the benchmark.
  if (line != "loaded") {
    std::fprintf(stderr, "%s child did not report load-finished\n", kind);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Upper middle for even sizes; v is never empty here because kRuns is positive.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode: argv[2] is the folder of plain and compressed files written by the parent.
  if (argc == 3 && std::strcmp(argv[1], "--framework") == 0) return run_framework(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return run_bare(argv[2]);

  e2e::ensure_display();
  setenv("GSK_RENDERER", "cairo", 0);
  // The process id in the name keeps separate benchmark processes from sharing a folder.
  fs::path dir = fs::temp_directory_path() / ("quorix-startup-bench-" + std::to_string(getpid()));
  write_files(dir);
  // The children run this same binary, found through the link to the running executable.
  std::string self = fs::read_symlink("/proc/self/exe").string();

  // Warm-up runs whose times are dropped.
  time_one(self, "--bare", dir);  // warm the file cache and WebKit's own start-up files
  time_one(self, "--framework", dir);
  std::vector<double> framework, bare;
  for (int i = 0; i < kRuns; ++i) {
    // Order swaps every run, so even runs start with the framework and odd runs with bare.
    if (i % 2 == 0) {
      framework.push_back(time_one(self, "--framework", dir));
      bare.push_back(time_one(self, "--bare", dir));
    } else {
      bare.push_back(time_one(self, "--bare", dir));
      framework.push_back(time_one(self, "--framework", dir));
    }
  }
  fs::remove_all(dir);
  double a = median(framework), b = median(bare);
  std::printf("Window start-up, process start to load-finished, medians of %d runs\n", kRuns);
  std::printf("%-34s %9.1f ms  vs %-18s %9.1f ms  ratio %.2fx (aim <= 1.15x)\n", "framework window",
              a, "bare WebKitGTK", b, a / b);
  return 0;
}
