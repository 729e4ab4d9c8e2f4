// Menus the page builds through the framework's menu commands, under a real window manager:
// building and changing them, a context menu at a point chosen with the keyboard, a menu set as
// the application's menu bar and as one window's own, their keys, and the default menu coming back
// when the page that replaced it goes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <thread>

#include "config/capability.hpp"
#include "desktop.hpp"
#include "tests/e2e/support/harness.hpp"
#include "tests/e2e/support/menubar.hpp"

namespace {

using host::Json;
namespace desk = e2e_facilities;

// One page serves every window and picks its part from the w query parameter. popout-m sets its
// own application menu and signals main through an event. popout-x runs nothing of its own. main
// runs the checks in order, each relying on the menus the earlier ones left in place. Chosen page
// items arrive as ids in chosen. clickItem turns a page point into a screen point: with the window
// at (100, 50), the page 30 pixels down in it and at = (60, 60), it clicks (190, 160).
constexpr const char* kPage = R"js(
const me = new URLSearchParams(location.search).get("w");
const chosen = [];
const handler = ipc.listen("quorix://menu-event", (e) => chosen.push(e.payload));
// The window manager gives the keyboard to the window, as a click on it would.
const focus = async (label, title) => {
  await ipc.invoke("activate", { title });
  await until("focus on " + label, () => P("window|is_focused", { label }), (v) => v === true);
  await sleep(200);
};
const focusMe = () => focus("main", "Main");
// A click on the item, as the user would: the first item of a menu shown at `at` lies about
// 20 pixels below it and to its right.
const clickItem = async (at) => {
  const origin = await P("window|inner_position");
  const page = await P("webview|webview_position");
  await sleep(500);
  await ipc.invoke("click", { x: origin.x + page.x + at.x + 30, y: origin.y + page.y + at.y + 20 });
};
// Shows a menu of one predefined item at a point of the page and clicks the item.
const choosePredefined = async (item) => {
  const [menu] = await P("menu|new", { kind: "Menu", options: { items: [{ kind: "Predefined", item }] } });
  await focusMe();
  await P("menu|popup", { rid: menu, at: { x: 60, y: 60 } });
  await clickItem({ x: 60, y: 60 });
};

if (me === "popout-m") {
  const [bar] = await P("menu|new", { kind: "Menu", options: { items: [
    { kind: "Submenu", text: "Popout", items: [{ kind: "MenuItem", id: "from-popout", text: "Here" }] }] } });
  await P("menu|set_as_app_menu", { rid: bar });
  await P("event|emit", { event: "quorix:popout-menu", payload: null });
} else if (me === "main") {
  let menu, file;
  await t.check("a menu is built, read and changed", async () => {
    const icon = await P("image|new", { rgba: [255, 0, 0, 255], width: 1, height: 1 });
    [menu] = await P("menu|new", { kind: "Menu", options: { id: "bar", items: [
      { kind: "Submenu", id: "file", text: "Fichier", items: [
        { kind: "MenuItem", id: "open", text: "Ouvrir", accelerator: "CmdOrCtrl+K" },
        { kind: "Check", id: "wrap", text: "Wrap", checked: true },
        { kind: "Predefined", item: "Separator" },
        { kind: "Icon", id: "pic", text: "Picture", icon },
        { kind: "Predefined", item: "Copy" }] }] } });
    [file] = (await P("menu|items", { rid: menu }))[0];
    const listed = await P("menu|items", { rid: file });
    t.equal(listed.map(([, , kind]) => kind), ["MenuItem", "Check", "Predefined", "Icon", "Predefined"], "kinds");
    t.equal(listed.slice(0, 2).map(([, id]) => id), ["open", "wrap"], "ids");
    const [wrap, wrapId, wrapKind] = await P("menu|get", { rid: menu, id: "wrap" });
    t.equal([wrapId, wrapKind], ["wrap", "Check"], "get at depth");
    t.equal(await P("menu|is_checked", { rid: wrap }), true, "checked");
    t.equal(await P("menu|get", { rid: menu, id: "nope" }), null, "get of a missing id");
    const [open] = await P("menu|get", { rid: menu, id: "open" });
    t.equal(await P("menu|text", { rid: open }), "Ouvrir");
    await P("menu|set_text", { rid: open, text: "Open…" });
    t.equal(await P("menu|text", { rid: open }), "Open…");
    await P("menu|set_enabled", { rid: wrap, enabled: false });
    t.equal(await P("menu|is_enabled", { rid: wrap }), false);
    await P("menu|set_enabled", { rid: wrap, enabled: true });
    const [late] = await P("menu|new", { kind: "MenuItem", options: { id: "late", text: "Late" } });
    await P("menu|insert", { rid: file, items: [late], position: 1 });
    await P("menu|prepend", { rid: file, items: [{ kind: "MenuItem", id: "first", text: "First" }] });
    const ids = async () => (await P("menu|items", { rid: file })).map(([, id]) => id);
    const before = await ids();
    t.equal([before[0], before[1], before[2], before[3]], ["first", "open", "late", "wrap"], "order");
    t.equal((await P("menu|remove_at", { rid: file, position: 0 }))[1], "first", "removed at 0");
    await P("menu|remove", { rid: file, item: late });
    t.equal(await P("menu|remove_at", { rid: file, position: 99 }), null, "past the end");
    t.equal((await ids()).slice(0, 2), ["open", "wrap"], "after removing");
    const [sub] = await P("menu|new", { kind: "Submenu", options: { text: "Loop" } });
    await P("menu|append", { rid: file, items: [sub] });
    // What a page may not do with menus, each refused with the reason and nothing changed.
    const refused = [
      ["menu|set_accelerator", { rid: open, accelerator: "Ctrl+Nope+" }, "is not an accelerator"],
      ["menu|append", { rid: file, items: [menu] }, "cannot stand inside another menu"],
      ["menu|append", { rid: sub, items: [file] }, "cannot hold itself"],
      ["menu|append", { rid: open, items: [late] }, "a MenuItem holds no items"],
      ["menu|append", { rid: file, items: [{ text: "no kind" }] }, "with its `kind`"],
      ["menu|new", { kind: "Predefined", options: { item: "Hide" } }, "not available on Linux"],
      ["menu|new", { kind: "Predefined", options: { item: "Teleport" } }, "no predefined item"],
      ["menu|new", { kind: "Toolbar" }, "unknown menu kind"],
      ["menu|new", { kind: "MenuItem", options: { icon: 999999 } }, "holds no image with id 999999"],
      ["menu|set_checked", { rid: open, checked: true }, "only a Check item"],
      ["menu|set_icon", { rid: open, icon: null }, "only an Icon item"],
      ["menu|insert", { rid: file, items: [late], position: 99 }, "past the end"],
      ["menu|remove", { rid: file, item: late }, "not in the menu"],
      ["menu|popup", { rid: open }, "only a menu or submenu pops up"],
      ["menu|set_as_app_menu", { rid: file }, "only a Menu stands as a menu bar"],
      ["menu|set_as_window_menu", { rid: menu, window: "nope" }, "no window labelled `nope`"],
      ["menu|set_as_help_menu_for_nsapp", { rid: menu }, "not available on Linux"],
      ["menu|text", { rid: 424242 }, "holds no menu with id 424242"],
      ["menu|text", { rid: icon }, "is of kind image, not menu"],
    ];
    for (const [command, args, text] of refused) await rejects(P(command, args), text);
    await P("menu|remove", { rid: file, item: sub });
    const [defaults] = await P("menu|create_default");
    t.equal((await P("menu|items", { rid: defaults })).map(([, , kind]) => kind),
            ["Submenu", "Submenu", "Submenu"], "default menu");
    return await ids();
  });

  await t.check("the page's menu stands in for the application menu, keys included", async () => {
    t.equal(await P("menu|set_as_app_menu", { rid: menu }), null, "nothing replaced");
    await until("the page's menu bar", () => ipc.invoke("bars"), (b) => b.main === "Fichier");
    await focusMe();
    await ipc.invoke("keys", { keys: ["ctrl+k", "ctrl+p"] });
    await until("Ctrl+K", () => chosen, (c) => c.includes("open"));
    await sleep(300);
    t.equal(await ipc.invoke("hook_ids"), [], "the default menu's key is not in place");
    // The application changes its default menu (a new language): the page's menu stays.
    await ipc.invoke("set_default", { caption: "Standard" });
    await sleep(300);
    t.equal((await ipc.invoke("bars")).main, "Fichier", "still the page's menu");
    const [again] = await P("menu|new", { kind: "Menu", options: { items: [
      { kind: "Submenu", text: "Again", items: [{ kind: "MenuItem", id: "again", text: "Again" }] }] } });
    t.equal(await P("menu|set_as_app_menu", { rid: again }), [menu, "bar"], "the replaced menu");
    await P("menu|set_as_app_menu", { rid: menu });
  });

  await t.check("a window's own menu bar", async () => {
    const [own] = await P("menu|new", { kind: "Menu", options: { items: [
      { kind: "Submenu", text: "Vue", items: [{ kind: "MenuItem", id: "zoom", text: "Zoom", accelerator: "CmdOrCtrl+J" }] }] } });
    t.equal(await P("menu|set_as_window_menu", { rid: own }), null);
    const bars = await until("the window's bar", () => ipc.invoke("bars"), (b) => b.main === "Vue");
    await focusMe();
    await ipc.invoke("keys", { keys: ["ctrl+j"] });
    await until("Ctrl+J", () => chosen, (c) => c.includes("zoom"));
    const position = await P("webview|webview_position");
    if (!(position.y > 0)) throw "the page does not sit below the menu bar: " + JSON.stringify(position);
    return { bars, position };
  });

  await t.check("a context menu opens at the point and its item is chosen", async () => {
    await focusMe();
    const [ctx] = await P("menu|new", { kind: "Menu", options: { items: [{ kind: "MenuItem", id: "ctx-go", text: "Go somewhere" }] } });
    await P("menu|popup", { rid: ctx, at: { x: 40, y: 40 } });
    await clickItem({ x: 40, y: 40 });
    await until("the choice", () => chosen, (c) => c.includes("ctx-go"));
    const [checks] = await P("menu|new", { kind: "Menu", options: { items: [
      { kind: "Check", id: "c1", text: "Check me" }] } });
    const [c1] = await P("menu|get", { rid: checks, id: "c1" });
    t.equal(await P("menu|is_checked", { rid: c1 }), false, "unchecked at first");
    await ipc.invoke("pointer", { x: 0, y: 0 });
    const origin = await P("window|inner_position");
    const page = await P("webview|webview_position");
    await ipc.invoke("pointer", { x: origin.x + page.x + 200, y: origin.y + page.y + 150 });
    await P("menu|popup", { rid: checks });  // at the pointer
    await clickItem({ x: 200, y: 150 });
    await until("the check's choice", () => chosen, (c) => c.includes("c1"));
    t.equal(await P("menu|is_checked", { rid: c1 }), true, "checked by the choice");
    return chosen;
  });

  await t.check("the default menu comes back when the page that replaced it goes", async () => {
    const popoutMenu = new Promise((resolve) => ipc.listen("quorix:popout-menu", resolve));
    await P("webview|create_webview_window", { options: { label: "popout-m", url: "index.html?w=popout-m", title: "Menus" } });
    await popoutMenu;
    await until("the pop-out's menu", () => ipc.invoke("bars"), (b) => b["popout-m"] === "Popout");
    await P("window|destroy", { label: "popout-m" });
    await until("the default menu again", () => ipc.invoke("bars"), (b) => b["popout-m"] === undefined);
    // Window "main" shows its own bar; the application's menu is the default once more.
    await P("webview|create_webview_window", { options: { label: "popout-x", url: "index.html?w=popout-x", title: "Plain" } });
    const bars = await until("a new window with the default", () => ipc.invoke("bars"), (b) => b["popout-x"] === "Standard");
    await focus("popout-x", "Plain");
    await ipc.invoke("keys", { keys: ["ctrl+p"] });
    await until("the default's key", () => ipc.invoke("hook_ids"), (ids) => ids.includes("probe"));
    return bars;
  });

  await t.check("predefined items the framework carries out", async () => {
    await choosePredefined("Fullscreen");
    await until("full screen", () => P("window|is_fullscreen"), (v) => v === true);
    await choosePredefined("Fullscreen");
    await until("back from full screen", () => P("window|is_fullscreen"), (v) => v === false);
    await choosePredefined("About");
    t.equal(await ipc.invoke("close_x_window", { title: "About E2E" }), true, "the about box showed");
  });
  // Quit ends the application with code 0, as the test expects.
  await choosePredefined("Quit");
}
)js";

// The page is driven through keyboard, pointer and window commands that run xdotool on a private X
// desktop. GTK menu bars are read directly, and the page's final Quit ends the run.
TEST(PageMenus, BuiltShownChosenAndReplaced) {
  // A window manager is needed for focus, window activation and menus placed on screen. A false
  // result means it did not start.
  ASSERT_TRUE(desk::start_private_desktop()) << "openbox did not start";
  // Holds the ids that reach the application's own menu hook. The page reads them through hook_ids
  // to tell whether the default menu's Ctrl+P is in force.
  std::vector<std::string> hook_ids;
  e2e::AppSpec spec;
  // Only main opens at start; the pop-out windows are created by the page itself.
  spec.windows = {e2e::window("main", "index.html?w=main")};
  spec.files["/index.html"] = desk::facility_page(kPage);
  spec.capability = *config::build_capability();
  // Ninety seconds leaves room for the many focus waits, polls and sleeps in the page's checks.
  spec.timeout = std::chrono::seconds(90);
  // The application's default menu: one submenu with an item on Ctrl+P.
  auto default_menu = [](const std::string& caption) {
    // Each call builds a fresh menu, so set_default can install one with a new caption. The page
    // tells the two apart by caption: Default at setup, Standard later.
    host::Menu menu;
    menu.submenus.push_back(*host::make_submenu(
        caption, {*host::make_menu_item("probe", "Probe", true, "CmdOrCtrl+P")}));
    return menu;
  };
  // The default is in place before the page runs. The page's first set_as_app_menu still answers
  // null, so replacing this default does not count as replacing a page menu.
  spec.setup = [&](host::AppHandle& app) { EXPECT_TRUE(app.set_menu(default_menu("Default"))); };
  // The hook should stay empty while the page's menu stands as the application menu. It should
  // receive probe once a window shows the default menu again and Ctrl+P is pressed there.
  spec.configure = [&hook_ids](host::Builder& builder) {
    builder.on_menu_event(
        [&hook_ids](host::AppHandle&, std::string_view id) { hook_ids.emplace_back(id); });
  };
  spec.commands = [&](host::CommandMessage& m) {
    if (m.name == "keys") {
      // A payload without keys gives an empty list, so nothing is pressed and the call resolves at
      // once.
      std::vector<std::string> keys =
          std::get<Json>(m.payload).value("keys", std::vector<std::string>{});
      // The keys and resolver are captured by value because the thread is detached and outlives
      // this call. The resolver answers only after the last key has gone out.
      std::thread([keys, resolver = m.resolver] {
        for (const std::string& key : keys) {
          // --clearmodifiers keeps modifiers held elsewhere from mixing into the chord; each key
          // waits 150 ms before the next.
          desk::run_output("xdotool key --clearmodifiers " + key + " 2>&1");
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        resolver.resolve(nullptr);
      }).detach();
      return true;
    }
    // click moves the pointer and presses button 1. pointer only moves it, which the page uses
    // before a popup placed at the pointer.
    if (m.name == "click" || m.name == "pointer") {
      const Json& at = std::get<Json>(m.payload);
      // Missing coordinates default to 0. For example, a click at {x: 190, y: 160} runs xdotool
      // mousemove 190 160 click 1.
      std::string command = "xdotool mousemove " + std::to_string(at.value("x", 0)) + " " +
                            std::to_string(at.value("y", 0)) +
                            (m.name == "click" ? " click 1" : "");
      std::thread([command, resolver = m.resolver] {
        desk::run_output(command + " 2>&1");
        resolver.resolve(nullptr);
      }).detach();
      return true;
    }
    if (m.name == "close_x_window") {
      // Escape closes a dialog, as the user would.
      std::thread([title = std::get<Json>(m.payload).value("title", ""), resolver = m.resolver] {
        // An empty id counts as no window with that title. In that case no key is sent and the
        // call resolves false.
        std::string id = desk::find_x_window(title);
        if (!id.empty())
          desk::run_output("xdotool windowactivate --sync " + id + " key Escape 2>&1");
        // The page expects true for the About box, titled About E2E.
        resolver.resolve(!id.empty());
      }).detach();
      return true;
    }
    // --sync makes xdotool wait until the window is active before the command resolves. The page
    // still polls is_focused afterwards.
    if (m.name == "activate") {
      std::thread([title = std::get<Json>(m.payload).value("title", ""), resolver = m.resolver] {
        desk::run_output("xdotool windowactivate --sync " + desk::find_x_window(title) + " 2>&1");
        resolver.resolve(nullptr);
      }).detach();
      return true;
    }
    // Answers with each GTK window's menu bar captions, keyed by window title. A window that no
    // longer exists leaves its key absent, which the page reads as undefined after destroying
    // popout-m.
    if (m.name == "bars") {
      Json bars = Json::object();
      // The default GApplication is the running GTK application; its window list is walked in
      // place.
      for (GList* w = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default())); w;
           w = w->next) {
        std::string captions = e2e::menubar_captions(GTK_WIDGET(w->data));
        // The title Main maps to main, Menus to popout-m, and any other title to popout-x. Two
        // windows with unmatched titles would share the popout-x key.
        bars[gtk_window_get_title(GTK_WINDOW(w->data)) == std::string("Main")    ? "main"
             : gtk_window_get_title(GTK_WINDOW(w->data)) == std::string("Menus") ? "popout-m"
                                                                                 : "popout-x"] =
            captions;
      }
      m.resolver.resolve(std::move(bars));
      return true;
    }
    // Replaces the application's default menu while the page's own menu stands in for it. The page
    // expects main to keep Fichier and a later window to show Standard.
    if (m.name == "set_default") {
      // Resolves with whether set_menu succeeded. A missing caption builds a submenu with an empty
      // caption.
      auto set = m.app->set_menu(default_menu(std::get<Json>(m.payload).value("caption", "")));
      m.resolver.resolve(set.has_value());
      return true;
    }
    if (m.name == "hook_ids") {
      // Answers with the ids collected so far. For example, [] after Ctrl+K and Ctrl+P under the
      // page's menu, and a list holding probe after Ctrl+P in popout-x.
      m.resolver.resolve(hook_ids);
      return true;
    }
    // Any other command name is left unhandled by this callback.
    return false;
  };
  // This title lets activate find the window as Main and lets bars key it as main.
  spec.windows[0].title = "Main";

  e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  out.expect_passed({"a menu is built, read and changed",
                     "a context menu opens at the point and its item is chosen",
                     "the page's menu stands in for the application menu, keys included",
                     "a window's own menu bar",
                     "the default menu comes back when the page that replaced it goes",
                     "predefined items the framework carries out"});
  // The page ends by choosing the predefined Quit item, which should finish with code 0.
  EXPECT_EQ(out.exit_code, 0);
  // Quit came as a request the application could have held, then the exit.
  std::vector<std::string> events = out.run_event_lines();
  auto quit = std::ranges::find(events, "QuitRequested");
  ASSERT_NE(quit, events.end());
  // Searching from quit onward, not from the start, makes ExitRequested 0 count only when it comes
  // after QuitRequested.
  EXPECT_NE(std::find(quit, events.end(), "ExitRequested 0"), events.end());
}

}  // namespace
