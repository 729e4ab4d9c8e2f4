/*
 * Turns a page's request to open a window into a WindowConfig and opens it. read_window_config
 * checks every option and gathers the first error; open_page_window then resolves the optional
 * icon before asking the App for the window. The order matters: every check that can fail runs
 * before any window exists, so a rejected request never leaves a window behind. The command
 * answers null on success and rejects with text naming the command otherwise.
 */
#include "window_options.hpp"

#include <fmt/format.h>

#include "../common/options.hpp"
#include "../common/resource_arg.hpp"
#include "command_support.hpp"
#include "events.hpp"
#include "icon.hpp"
#include "image.hpp"
#include "scheme.hpp"

namespace host::gtk {
namespace {

// A window the page opens shows one of the application's own pages: an asset path with its query
// and hash ("index.html?popout=1#/meeting/n1"), or the same as a full URL of the app scheme.
std::expected<std::string, std::string> own_page(std::string_view url) {
  // A full URL of the app scheme is cut to the asset path after the origin's slash.
  const std::string origin = std::string(kAppOrigin) + "/";
  if (url.starts_with(origin)) return std::string(url.substr(origin.size()));
  // Rejected: any text with "://", or with a ':' ahead of the first '/', '?' or '#'. "mailto:x"
  // has no such character, so its ':' counts and it is refused, while in "index.html?t=1:2" the
  // '?' comes first and the path is kept.
  if (url.find("://") != std::string_view::npos || url.find(':') < url.find_first_of("/?#"))
    return std::unexpected(
        fmt::format("only the application's own pages open in its windows, not `{}`", url));
  // What is left is taken as a path relative to the application's assets.
  return std::string(url);
}

}  // namespace

std::expected<WindowConfig, std::string> read_window_config(const CommandMessage& m) {
  // A message without readable `options` fails here, before any single option is looked at.
  auto options = Options::read(m, "options");
  if (!options) return std::unexpected(options.error());
  WindowConfig config;
  auto label = options->text("label");
  if (!label) return std::unexpected(label.error());
  // Labels are written into events and scripts: the same letters as event names.
  if (!*label || !is_valid_event_name(**label))
    return std::unexpected(fmt::format(
        "{}: a window label of letters, digits, `-`, `/`, `:` and `_` is required", m.name));
  config.label = **label;

  auto url = options->text("url");
  if (!url) return std::unexpected(url.error());
  // With no `url` the window shows "index.html".
  auto page = own_page(url->value_or("index.html"));
  if (!page) return std::unexpected(fmt::format("{}: {}", m.name, page.error()));
  config.url = std::move(*page);

  auto title = options->text("title");
  auto width = options->size("width");
  auto height = options->size("height");
  auto resizable = options->flag("resizable");
  auto center = options->flag("center");
  auto above = options->flag("alwaysOnTop");
  auto drop = options->flag("dragDropEnabled");
  auto visible = options->flag("visible");
  auto x = options->coordinate("x");
  auto y = options->coordinate("y");
  // Each option is read before any is checked; the first failure in this list's order is returned,
  // `x` first, so a message with two bad options reports only one.
  for (const auto* error :
       {x ? nullptr : &x.error(), y ? nullptr : &y.error(), title ? nullptr : &title.error(),
        width ? nullptr : &width.error(), height ? nullptr : &height.error(),
        resizable ? nullptr : &resizable.error(), center ? nullptr : &center.error(),
        above ? nullptr : &above.error(), drop ? nullptr : &drop.error(),
        visible ? nullptr : &visible.error()})
    if (error != nullptr) return std::unexpected(*error);
  config.title = title->value_or("");
  // Width, height and resizable keep WindowConfig's own defaults when absent; the other flags get
  // their defaults here.
  config.width = width->value_or(config.width);
  config.height = height->value_or(config.height);
  config.resizable = resizable->value_or(config.resizable);
  config.center = center->value_or(false);
  config.always_on_top = above->value_or(false);
  config.file_drop = drop->value_or(true);
  config.visible = visible->value_or(true);
  // Giving only one of `x` and `y` is an error; neither leaves the place to the desktop.
  if (x->has_value() != y->has_value())
    return std::unexpected(fmt::format("{}: a window's place needs both `x` and `y`", m.name));
  config.x = *x;
  config.y = *y;
  return config;
}
void open_page_window(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  auto config = read_window_config(m);
  if (!config) return m.resolver.reject(config.error());
  // read_window_config has already read `options` from this message successfully.
  auto options = Options::read(m, "options");
  auto icon_id = options->id("icon");
  if (!icon_id) return m.resolver.reject(icon_id.error());
  std::shared_ptr<Image> icon;
  // A zero id means no icon; any other id must name an Image resource, or the command rejects
  // before a window opens.
  if (*icon_id) {
    auto image = find_resource<Image>(m, **icon_id);
    if (!image) return m.resolver.reject(image.error());
    icon = *image;
  }
  auto window = app->open_window(*config);
  if (!window) return m.resolver.reject(fmt::format("{}: {}", m.name, window.error()));
  // The icon is set only once the window exists, with the application's identifier.
  if (icon) set_window_icon((*window)->gtk_window(), *icon, app->context().identity.identifier);
  m.resolver.resolve(nullptr);
}

}  // namespace host::gtk
