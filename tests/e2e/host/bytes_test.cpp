// Raw-byte answers that their page can never fetch do not stay in memory: the answer of a window
// that is gone, and the answer of a page that was replaced by a reload.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <thread>
#include <utility>

#include "host/src/gtk/app.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::Json;

constexpr const char* kPage = R"js(
const me = new URLSearchParams(location.search).get("w");
const raw = (message) => window.webkit.messageHandlers.quorix_ipc.postMessage(message);
if (me === "b") {
  ipc.invoke("late_bytes", {});  // answered after this window is destroyed
} else if (!sessionStorage.getItem("reloaded")) {
  sessionStorage.setItem("reloaded", "1");
  // The answer's bytes wait for a fetch that never comes: the page reloads first.
  const token = await ipc.invoke("bridge_token");
  await raw(JSON.stringify({ kind: "invoke", token, name: "bytes_now", args: {} }));
  location.reload();
} else {
  await ipc.invoke("after_reload", {});
}
)js";

struct Flow {
  std::optional<host::Resolver> late;
  bool reload_checked = false;
  long waiting_after_reload = -1;
  long waiting_after_window_gone = -1;
};

long waiting_bytes(host::AppHandle& app) {
  return static_cast<long>(dynamic_cast<host::gtk::App&>(app).byte_store().size());
}

// One check at a time, so each sees only its own answer: window b goes once main's page has
// checked the store after its reload.
void maybe_destroy_b(Flow& flow, host::AppHandle& app) {
  if (flow.late && flow.reload_checked) app.find_window("b")->destroy();
}

TEST(HostBytes, UnfetchableAnswersAreDropped) {
  Flow flow;
  e2e::AppSpec spec;
  spec.windows = {e2e::window("main", "index.html?w=main"), e2e::window("b", "index.html?w=b")};
  spec.files["/index.html"] = e2e::page(kPage);

  spec.commands = [&flow](host::CommandMessage& m) {
    if (m.name == "bytes_now") {
      m.resolver.resolve_bytes(host::Bytes(1000, 7));
    } else if (m.name == "after_reload") {
      flow.waiting_after_reload = waiting_bytes(*m.app);
      flow.reload_checked = true;
      m.resolver.resolve(nullptr);
      maybe_destroy_b(flow, *m.app);
    } else if (m.name == "late_bytes") {
      flow.late = m.resolver;
      maybe_destroy_b(flow, *m.app);
    } else {
      return false;
    }
    return true;
  };

  spec.run_events = [&flow](host::AppHandle& app, const host::RunEvent& event) {
    if (event.kind == host::RunEventKind::WindowDestroyed && event.label == "b") {
      std::thread([&flow, &app] {
        flow.late->resolve_bytes(host::Bytes(1000, 9));
        // The answer is posted to the main thread; look at the store after it has run there.
        g_idle_add(
            [](gpointer data) {
              auto* both = static_cast<std::pair<Flow*, host::AppHandle*>*>(data);
              both->first->waiting_after_window_gone = waiting_bytes(*both->second);
              both->second->exit(0);
              delete both;
              return G_SOURCE_REMOVE;
            },
            new std::pair<Flow*, host::AppHandle*>(&flow, &app));
      }).detach();
    }
    return host::CloseDecision::Proceed;
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));

  EXPECT_FALSE(out.timed_out);
  EXPECT_EQ(out.exit_code, 0);
  out.expect_no_failure();
  EXPECT_EQ(flow.waiting_after_reload, 0);
  EXPECT_EQ(flow.waiting_after_window_gone, 0);
}

}  // namespace
