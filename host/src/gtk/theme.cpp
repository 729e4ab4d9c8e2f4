#include "theme.hpp"

#include <optional>
#include <string_view>

namespace host::gtk {
namespace {

constexpr int kPortalTimeoutMs = 500;

// The portal's org.freedesktop.appearance color-scheme: 1 dark, 2 light, 0 no preference.
std::optional<std::string> portal_scheme() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // Read wraps the value in one more variant.
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<std::string> scheme;
  if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    guint32 number = g_variant_get_uint32(value);
    if (number == 1) scheme = "dark";
    if (number == 2) scheme = "light";
  }
  if (value != nullptr) g_variant_unref(value);
  g_variant_unref(reply);
  return scheme;
}

}  // namespace

std::string desktop_theme(GtkWidget* widget) {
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

}  // namespace host::gtk
