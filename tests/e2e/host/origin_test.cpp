// A window stays on the application's origin: navigations, frames and new windows that lead to
// a web page are not followed, a link the user clicks to http or https goes to the user's default
// handler (a fake one registered in a private XDG data folder), other schemes are dropped, and a
// page that is not the application's own gets no bridge and no answer from the shell.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/e2e/support/harness.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using host::Json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A web server elsewhere on the loopback: every page it serves would report, through the
// shell's message handler, that it reached the shell. It notes every path asked for.
constexpr const char* kForeignPage = R"(<!doctype html><html><body><script>
const post = (name) => window.webkit.messageHandlers.quorix_ipc.postMessage(JSON.stringify(
  { kind: "invoke", name: "report", args: { name, ok: false, detail: location.href } }));
post("a foreign page reached the shell");
if (window.__QUORIX_IPC__) post("a foreign page has the bridge");
</script></body></html>)";

class ForeignServer {
 public:
  ForeignServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("the foreign server cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ForeignServer() {
    stopping_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // WebKit may open a connection ahead (a hovered link) and send nothing on it.
      char buffer[4096];
      pollfd readable{client, POLLIN, 0};
      const ssize_t n =
          ::poll(&readable, 1, 200) > 0 ? ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT) : 0;
      const std::string request(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      const auto start = request.find(' '), end = request.find(' ', start + 1);
      if (start != std::string::npos && end != std::string::npos) {
        std::lock_guard lock(mutex_);
        paths_.push_back(request.substr(start + 1, end - start - 1));
      }
      const std::string body = kForeignPage;
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body;
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

// The user's default handler for http, https, mailto and ftp links: a script that notes the URI
// it is given, registered through a desktop file and mimeapps.list in private XDG folders.
struct FakeDefaultHandler {
  fs::path data = e2e::scratch_dir() / "handler-data";
  fs::path config = e2e::scratch_dir() / "handler-config";
  fs::path handled = e2e::scratch_dir() / "handled.txt";

  FakeDefaultHandler() {
    const fs::path script = e2e::scratch_dir() / "fake-browser.sh";
    quorix_test::write_file(script, "#!/bin/sh\necho \"$1\" >> '" + handled.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    const char* schemes[] = {"http", "https", "mailto", "ftp"};
    std::string mime_types, defaults = "[Default Applications]\n";
    for (const char* scheme : schemes) {
      mime_types += std::string("x-scheme-handler/") + scheme + ";";
      defaults += std::string("x-scheme-handler/") + scheme + "=quorix-fake-browser.desktop\n";
    }
    quorix_test::write_file(data / "applications" / "quorix-fake-browser.desktop",
                            "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" +
                                script.string() + " %u\nMimeType=" + mime_types + "\n");
    quorix_test::write_file(config / "mimeapps.list", defaults);
  }
  std::string seen() const { return quorix_test::read_file(handled); }
};

// The main window's web view (main thread).
WebKitWebView* main_view() {
  GListModel* all = gtk_window_get_toplevels();
  WebKitWebView* view = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(all) && view == nullptr; ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(all, i));
    // The window holds its page in a box, below a menu bar of its own when it shows one.
    for (GtkWidget* child = gtk_window_get_child(window); child != nullptr && view == nullptr;
         child = gtk_widget_get_first_child(child))
      for (GtkWidget* w = child; w != nullptr && view == nullptr;
           w = gtk_widget_get_next_sibling(w))
        if (WEBKIT_IS_WEB_VIEW(w)) view = WEBKIT_WEB_VIEW(w);
    g_object_unref(window);
  }
  return view;
}

constexpr const char* kPage = R"js(
const foreign = "http://127.0.0.1:" + new URLSearchParams(location.search).get("port");
const here = location.href;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Frames from elsewhere are not loaded: WebKit would let them post to the shell.
for (const src of [foreign + "/frame", "data:text/html,<script>window.webkit.messageHandlers" +
     ".quorix_ipc.postMessage(JSON.stringify({kind:'invoke',name:'report',args:{name:" +
     "'a data frame reached the shell',ok:false,detail:null}}))<\/script>"]) {
  const frame = document.createElement("iframe");
  frame.src = src;
  document.body.appendChild(frame);
}
// A frame of the application's own is fine.
const own = document.createElement("iframe");
own.srcdoc = "own";
document.body.appendChild(own);

// Navigations of the window elsewhere, none by the user: not followed, and nothing opens.
location.href = foreign + "/assigned";
await pause(300);
const refresh = document.createElement("meta");
refresh.httpEquiv = "refresh";
refresh.content = "0;url=" + foreign + "/refreshed";
document.head.appendChild(refresh);
await pause(300);
const opened = window.open(foreign + "/opened");
await pause(500);
await t.check("the window stays on its page", async () => {
  t.equal(location.href, here, "location");
  t.equal(opened, null, "the new window");
});

// Links the user clicks: one big link under the pointer, its target changed between clicks.
const link = document.createElement("a");
link.textContent = "link";
link.style.cssText = "position:fixed;inset:0;display:block;background:#eee;z-index:10";
document.body.appendChild(link);
for (const [href, target] of [["ftp://127.0.0.1/dropped", ""], [foreign + "/clicked", ""],
                              [foreign + "/clicked-new-window", "_blank"],
                              ["mailto:someone@example.com", ""]]) {
  link.href = href;
  link.target = target;
  const clicked = new Promise((resolve) => link.addEventListener("click", resolve, { once: true }));
  await ipc.invoke("click", {});
  // A loaded machine may deliver the click late: the link changes only once it has arrived.
  await Promise.race([clicked, pause(10000)]);
  await pause(400);
}
await t.check("the window stays on its page after the clicks", async () =>
  t.equal(location.href, here, "location"));
await t.check("the handled links", async () => {
  const wanted = [foreign + "/clicked", foreign + "/clicked-new-window", "mailto:someone@example.com"];
  let seen = [];
  for (let i = 0; i < 100; i++) {
    seen = await ipc.invoke("handled", {});
    if (seen.length >= wanted.length) break;
    await pause(50);
  }
  await pause(300);  // a dropped link that was handed over after all would show by now
  t.equal(await ipc.invoke("handled", {}), wanted, "handed to the default handler");
});

// Last, a page that is not one of the application's: the shell probes it itself.
await ipc.invoke("leave", {});
location.href = "about:blank";
)js";

// Run in the blank page by the shell: what the page has, and what the shell answers it.
constexpr const char* kProbe = R"js((async () => {
  const found = { bridge: typeof window.__QUORIX_IPC__ };
  try {
    found.answer = await window.webkit.messageHandlers.quorix_ipc.postMessage(JSON.stringify(
      { kind: "invoke", name: "report", args: { name: "the blank page reached the shell", ok: false } }));
  } catch (error) {
    found.answer = "rejected: " + error;
  }
  document.title = JSON.stringify(found);
})())js";

TEST(HostOrigin, WindowsStayOnTheApplicationsOrigin) {
  // The clicks must reach this window, not one of another test on a shared display: the harness
  // starts a display of its own when none is set.
  ::unsetenv("DISPLAY");
  ForeignServer foreign;
  FakeDefaultHandler handler;
  Json probe;
  struct Leaving {
    Json* probe;
    host::AppHandle* app = nullptr;
  } leaving{&probe};

  e2e::AppSpec spec;
  spec.windows = {e2e::window("main", "index.html?port=" + std::to_string(foreign.port()))};
  spec.files["/index.html"] = e2e::page(kPage);
  spec.env["XDG_DATA_HOME"] = handler.data.string();
  spec.env["XDG_CONFIG_HOME"] = handler.config.string();
  spec.commands = [&](host::CommandMessage& m) {
    if (m.name == "click") {
      // A real click of the pointer, as the user's: in the middle of the window.
      const std::string click =
          "xdotool search --pid " + std::to_string(::getpid()) +
          " --name '^main$' mousemove --window %1 400 300 click 1 >/dev/null 2>&1";
      std::thread([resolver = m.resolver, click] {
        resolver.resolve(std::system(click.c_str()));
      }).detach();
    } else if (m.name == "handled") {
      Json lines = Json::array();
      std::istringstream text(handler.seen());
      for (std::string line; std::getline(text, line);) lines.push_back(line);
      m.resolver.resolve(lines);
    } else if (m.name == "leave") {
      m.resolver.resolve(nullptr);
      leaving.app = m.app;
      g_timeout_add_once(
          1000,
          [](gpointer data) {
            static_cast<Leaving*>(data)->app->find_window("main")->eval_script(kProbe);
          },
          &leaving);
      g_timeout_add_once(
          2500,
          [](gpointer data) {
            auto& leaving = *static_cast<Leaving*>(data);
            if (WebKitWebView* view = main_view(); view && webkit_web_view_get_title(view))
              *leaving.probe = Json::parse(webkit_web_view_get_title(view), nullptr, false);
            leaving.app->exit(0);
          },
          &leaving);
    } else {
      return false;
    }
    return true;
  };

  const e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  out.expect_passed({"the window stays on its page",
                     "the window stays on its page after the clicks", "the handled links"});
  out.expect_no_failure();
  // The web server was never asked for a page: no frame, navigation or new window went there.
  EXPECT_EQ(foreign.paths(), std::vector<std::string>{});
  // A page that is not the application's has no bridge, and the shell answers it nothing but
  // the refusal.
  EXPECT_EQ(probe.value("bridge", ""), "undefined") << probe.dump();
  EXPECT_EQ(probe.value("answer", ""),
            R"({"err":"refused: the sending page is not one of the application's pages"})")
      << probe.dump();
}

}  // namespace
