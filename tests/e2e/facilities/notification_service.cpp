// A desktop notification service for tests: owns org.freedesktop.Notifications on the session
// bus and writes each notification it gets as one JSON line to the file named by argv[1]. The
// first line is {"ready":true}, once the name is owned. Like a user, it clicks the first button of
// a notification that has some, and a notification titled "expire" closes by itself, each
// 300 ms after it came; a closed notification is announced as the service does. Ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Describes the one interface the service exports. on_bus registers it as the node's first
// interface, and its argument lists fix the tuple formats that on_call reads and returns.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)xml";

// main opens it in append mode and every write_line call shares it. The test reads it while the
// service is still running.
FILE* out = nullptr;
// Counts from 1 and is used only for notifications that replace none. A replacing notification
// keeps the id it replaces and takes no new one.
guint next_id = 1;
GMainLoop* loop = nullptr;
GDBusNodeInfo* info = nullptr;
// on_bus sets it when the session bus connection is acquired. emit_signal runs only from method
// calls and their timers, and those come after on_bus.
GDBusConnection* connection = nullptr;

void emit_signal(const char* name, GVariant* parameters) {
  // A null destination broadcasts the signal to every listener on the bus instead of sending it to
  // one client.
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", name, parameters, nullptr);
}

// Runs `then` 300 ms from now.
void later(std::function<void()> then) {
  // A GLib timeout carries only a gpointer, so the callable moves to the heap. The timer callback
  // deletes it after one run, and G_SOURCE_REMOVE stops the timer from firing again.
  auto* held = new std::function<void()>(std::move(then));
  g_timeout_add(
      300,
      [](gpointer data) {
        auto* work = static_cast<std::function<void()>*>(data);
        (*work)();
        delete work;
        return G_SOURCE_REMOVE;
      },
      held);
}

void write_line(const nlohmann::json& line) {
  // Each line is flushed at once so it is complete in the file as soon as it is written. The test
  // polls the file for the ready line while the service runs.
  std::fprintf(out, "%s\n", line.dump().c_str());
  std::fflush(out);
}

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* args, GDBusMethodInvocation* invocation, gpointer) {
  std::string name = method;
  if (name == "Notify") {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    const char** actions = nullptr;
    guint replaces = 0;
    gint timeout = 0;
    // Reads the eight Notify arguments in signature order. &s borrows strings that args owns, and
    // ^a&s gives a newly allocated array of borrowed strings. @a{sv} with a null pointer skips the
    // hints.
    g_variant_get(args, "(&su&s&s&s^a&s@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                  nullptr, &timeout);
    nlohmann::json line{{"app", app}, {"summary", summary}, {"body", body}, {"icon", icon}};
    std::vector<std::string> keys;
    // Actions come as flat key and label pairs, so keys[0] is the first button's key. For example,
    // ["open", "Open the note", "later", "Later"] is clicked as "open". An empty list leaves the
    // field out of the line.
    for (const char** a = actions; a != nullptr && *a != nullptr; ++a) keys.emplace_back(*a);
    if (!keys.empty()) line["actions"] = keys;
    if (replaces != 0) line["replaces"] = replaces;
    write_line(line);
    // Replacing notification 3 answers 3 and leaves next_id unchanged. Otherwise the id is the
    // counter's value before it steps, so the first five plain notifications get 1 to 5.
    guint id = replaces != 0 ? replaces : next_id++;
    // The reply goes out before either timer is set, so the client holds the id before a signal
    // that carries it can arrive 300 ms later.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    if (!keys.empty())
      later([id, key = keys[0]] {
        emit_signal("ActionInvoked", g_variant_new("(us)", id, key.c_str()));
      });
    if (std::string_view(summary) == "expire")
      later([id] { emit_signal("NotificationClosed", g_variant_new("(uu)", id, 1u)); });
    // Frees only the array that ^a&s allocated; its strings still belong to args.
    g_free(actions);
  } else if (name == "GetCapabilities") {
    const char* caps[] = {"body", nullptr};
    // The capability list holds body alone; ^as reads a null-terminated C array.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "test-notifications", "quorix", "1", "1.2"));
  } else if (name == "CloseNotification") {
    guint id = 0;
    g_variant_get(args, "(u)", &id);
    // The closed line is written first, then the reply is sent, then the signal with reason 3 is
    // emitted.
    write_line({{"closed", id}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
    emit_signal("NotificationClosed", g_variant_new("(uu)", id, 3u));
  } else {
    // Any other method gets an empty reply rather than an error.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Only method calls are handled; the interface declares no properties.
const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

void on_bus(GDBusConnection* bus, const char*, gpointer) {
  // This runs when the connection is acquired, before on_name, so the object is already registered
  // when the ready line tells the test the service can be called.
  connection = bus;
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                    &kVTable, nullptr, nullptr, nullptr);
}

// The first line of the log. The test waits for it before it lets the page continue.
void on_name(GDBusConnection*, const char*, gpointer) { write_line({{"ready", true}}); }

// Called when the name cannot be owned or is later lost. Quitting the loop makes main return 0.
void on_lost(GDBusConnection*, const char*, gpointer) { g_main_loop_quit(loop); }

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means a wrong argument count, and 1 means the log file could not be opened.
  if (argc != 2) return 2;
  out = std::fopen(argv[1], "a");
  if (out == nullptr) return 1;
  info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  loop = g_main_loop_new(nullptr, FALSE);
  // SIGTERM quits the main loop, so main returns 0 through its normal path.
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  // The callbacks run on the main loop started below: on_bus first, then on_name, or on_lost if
  // the name is not owned.
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_lost, nullptr, nullptr);
  g_main_loop_run(loop);
  return 0;
}
