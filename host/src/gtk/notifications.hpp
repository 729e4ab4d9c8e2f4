#pragma once
// Desktop notifications through the desktop's notification service, spoken to directly on the
// session bus (org.freedesktop.Notifications). GNotification would need a registered, unique
// application with an installed desktop file before anything shows; this application is
// non-unique and may run uninstalled, and the service's own interface works the same everywhere.
//
// What was sent and is still shown is kept here, forgotten when the service reports the
// notification closed. Action types the page registers become buttons; a click reaches every page
// that registered a listener as the event "notification://action-performed".
// Thread-safety: every member may be called from any thread; calls wait for the bus (up to 5 s).
#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/json.hpp"

namespace host::gtk {

class App;

inline constexpr std::string_view kNotificationActionEvent = "notification://action-performed";

struct NotificationAction {
  std::string id;
  std::string title;
};

struct NotificationRequest {
  std::optional<std::int64_t> id;  // the page's own id; one of the service's otherwise
  std::string title;
  std::string body;
  std::string icon;
  std::string action_type;  // an id given to register_action_types, or empty
};

class Notifications {
 public:
  explicit Notifications(App& app) : app_(app) {}
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Whether a notification service runs on the session bus, or the bus can start one.
  std::expected<bool, std::string> available();
  // Shows it; a page id that is still shown is replaced. Gives the notification's id.
  std::expected<std::int64_t, std::string> show(const NotificationRequest& request);
  // Closes those still shown; ids that are not are passed over.
  std::expected<void, std::string> close(const std::vector<std::int64_t>& ids);
  // [{id, title, body}] of those shown and not yet closed, by id.
  Json active();
  void register_action_types(std::map<std::string, std::vector<NotificationAction>> types);

 private:
  struct Shown {
    std::uint32_t service_id = 0;
    std::string title;
    std::string body;
    std::string action_type;
  };
  std::expected<GDBusConnection*, std::string> bus();
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer self);
  void closed(std::uint32_t service_id);
  void action_invoked(std::uint32_t service_id, const std::string& action);

  App& app_;
  std::mutex mutex_;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::map<std::int64_t, Shown> shown_;  // by the page's id
  std::map<std::string, std::vector<NotificationAction>> action_types_;
};

}  // namespace host::gtk
