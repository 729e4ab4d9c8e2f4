/*
 * Reads the desktop's light or dark preference from the freedesktop Settings portal over the
 * session bus, falling back to GTK's settings. It also keeps GTK's prefer-dark flag in step with
 * the portal's later SettingChanged signals. desktop_theme answers once, while
 * follow_desktop_color_scheme subscribes and then applies the current value.
 */
#include "theme.hpp"

#include <optional>
#include <string_view>

namespace host::gtk {
namespace {

// Caps each synchronous Read, so a hung portal delays the caller by at most half a second.
constexpr int kPortalTimeoutMs = 500;

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal's color-scheme value: 1 dark, 2 light, 0 (or anything else) no preference. The
// value may come wrapped in variants (Read adds one).
std::optional<std::string> scheme_of(GVariant* value) {
  // Takes its own reference, so each unwrapped layer can be released the same way without touching
  // the caller's.
  GVariant* held = value != nullptr ? g_variant_ref(value) : nullptr;
  // Example: a variant holding a variant holding uint32 1 is unwrapped twice to 1, giving "dark".
  while (held != nullptr && g_variant_is_of_type(held, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(held);
    g_variant_unref(held);
    held = inner;
  }
  std::optional<std::string> scheme;
  if (held != nullptr && g_variant_is_of_type(held, G_VARIANT_TYPE_UINT32)) {
    guint32 number = g_variant_get_uint32(held);
    if (number == 1) scheme = "dark";
    if (number == 2) scheme = "light";
  }
  if (held != nullptr) g_variant_unref(held);
  return scheme;
}

std::optional<std::string> portal_scheme(GDBusConnection* bus) {
  // NO_AUTO_START leaves an absent portal unstarted; no portal, a timeout or an error all give a
  // null reply, and so nullopt.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, kSettings, "Read",
      g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  // The v format hands back a new reference, released below.
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> scheme = scheme_of(value);
  if (value != nullptr) g_variant_unref(value);
  g_variant_unref(reply);
  return scheme;
}

std::optional<std::string> portal_scheme() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  std::optional<std::string> scheme = portal_scheme(bus);
  g_object_unref(bus);
  return scheme;
}

// "No preference" leaves GTK's own setting as it is.
void prefer(const std::optional<std::string>& scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  // nullopt, meaning no preference or no portal, changes nothing; a light scheme writes FALSE
  // explicitly.
  if (settings == nullptr || !scheme) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", *scheme == "dark" ? TRUE : FALSE,
               nullptr);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  const gchar* group = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The type is checked first because g_variant_get needs the parameters to match the format.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
  // The subscription filters only on the group namespace, so both group and key are checked here.
  if (g_strcmp0(group, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0)
    prefer(scheme_of(value));
  g_variant_unref(value);
}

}  // namespace

std::string desktop_theme(GtkWidget* widget) {
  // The portal wins when it gives dark or light; with no preference, GTK decides. Example: no
  // preference and theme "Adwaita-dark" gives "dark".
  if (auto scheme = portal_scheme()) return *scheme;
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  std::string_view theme = name != nullptr ? name : "";
  bool dark = prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
  g_free(name);
  return dark ? "dark" : "light";
}

void follow_desktop_color_scheme() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  // Subscribed first: a change made while the first answer is on its way is not missed. The
  // subscription lasts as long as the process, and so does this reference to the bus it needs.
  g_dbus_connection_signal_subscribe(bus, nullptr, kSettings, "SettingChanged", kPortalPath,
                                     kAppearance, G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
                                     on_setting_changed, nullptr, nullptr);
  prefer(portal_scheme(bus));
}

}  // namespace host::gtk
