// The menu group: menus the page builds, changes, shows as a context menu and sets as the
// application's or a window's menu bar. Each menu, submenu and item is a resource of the page's
// window; argument shapes are in host/plugins.hpp.
#include <fmt/format.h>

#include <array>

#include "../common/resource_arg.hpp"
#include "command_support.hpp"
#include "image.hpp"
#include "page_menus.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

using Node = std::shared_ptr<MenuNode>;
using Built = std::expected<Node, std::string>;

// One entry of the predefined items: its name as the page writes it, the standard item it builds,
// its default caption, and for items without a standard kind the application action they run.
struct Predefined {
  std::string_view name;
  std::optional<StandardItem> item;  // none: a separator, or what `action` names
  std::string_view caption;
  AppAction action = AppAction::None;
};

// Looked up by name in build; an entry with neither item nor action is the separator.
constexpr std::array<Predefined, 13> kPredefined{{
    {"Separator", std::nullopt, ""},
    {"Undo", StandardItem::Undo, "Undo"},
    {"Redo", StandardItem::Redo, "Redo"},
    {"Cut", StandardItem::Cut, "Cut"},
    {"Copy", StandardItem::Copy, "Copy"},
    {"Paste", StandardItem::Paste, "Paste"},
    {"SelectAll", StandardItem::SelectAll, "Select All"},
    {"CloseWindow", StandardItem::CloseWindow, "Close Window"},
    {"Minimize", StandardItem::Minimize, "Minimize"},
    {"Maximize", StandardItem::Maximize, "Maximize"},
    {"Fullscreen", std::nullopt, "Full Screen", AppAction::Fullscreen},
    {"Quit", std::nullopt, "Quit", AppAction::Quit},
    {"About", std::nullopt, "About", AppAction::About},
}};

// Items of the macOS application menu, which has no counterpart on a Linux desktop.
constexpr std::string_view kMacOnly[] = {"Hide", "HideOthers", "ShowAll", "Services",
                                         "BringAllToFront"};

// Prefixes the command's name, so every rejection tells which menu command failed.
std::string failed(const CommandMessage& m, std::string_view detail) {
  return fmt::format("{}: {}", m.name, detail);
}

// Null when the message reaches no application; build turns that into "no application".
PageMenus* menus_of(const CommandMessage& m) {
  App* app = app_of(m);
  return app != nullptr ? &app->page_menus() : nullptr;
}

// The id under which the calling window holds the node, given it one when it had none (the items
// of a menu reach the page by id as the page asks for them).
ResourceId rid_for(const CommandMessage& m, const Node& node) {
  // A node already held by this window keeps its id, so listing the same item twice gives one id;
  // 0 means not held yet.
  ResourceTable& table = m.app->resources();
  ResourceId id = table.id_of(m.window_label, node.get());
  return id != 0 ? id : table.add(m.window_label, node);
}

// The [rid, id, kind] shape that items, get and remove_at answer with, and that item_from accepts
// back as an existing item.
Json item_triple(const CommandMessage& m, const Node& node) {
  return Json::array({rid_for(m, node), node->id, menu_kind_name(node->type)});
}

// Reads an optional member of the options with a type test passed as a Json member function:
// absent or null gives a null pointer, a present value of the wrong type an error, and otherwise a
// pointer to it.
std::expected<const Json*, std::string> member(const CommandMessage& m, const Json& options,
                                               std::string_view key,
                                               bool (Json::*is)() const noexcept,
                                               std::string_view expected) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null()) return nullptr;
  if (!((*it).*is)())
    return std::unexpected(failed(m, fmt::format("`{}` must be {}", key, expected)));
  return &*it;
}

// Declared ahead because item_from builds nested new items and build reads their lists through
// items_from.
Built build(const CommandMessage& m, MenuKind kind, const Json& options);

// One entry of an `items` list: a resource id, [id, ...] as the page lists items, or the options
// of a new node with its `kind`.
Built item_from(const CommandMessage& m, const Json& value) {
  // An unsigned number or an array starting with one names an existing node, so the [rid, id,
  // kind] triples the page was given can be passed back as they are.
  if (value.is_number_unsigned() ||
      (value.is_array() && !value.empty() && value[0].is_number_unsigned())) {
    const Json& id = value.is_array() ? value[0] : value;
    // Larger ids are refused as unknown before the value is read as a ResourceId.
    if (id.get<std::uint64_t>() > UINT32_MAX) return std::unexpected(failed(m, "no such menu"));
    return find_resource<MenuNode>(m, id.get<ResourceId>());
  }
  // Anything else must be an object whose `kind` names the new node's kind; its other members are
  // the node's options.
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string())
    return std::unexpected(
        failed(m, "an item is a menu resource id or the options of a new item with its `kind`"));
  auto kind = menu_kind_from_name(value["kind"].get<std::string>());
  if (!kind)
    return std::unexpected(
        failed(m, fmt::format("unknown menu kind `{}`", value["kind"].get<std::string>())));
  return build(m, *kind, value);
}

// The rules every child must keep before it joins a parent.
std::expected<void, std::string> check_child(const CommandMessage& m, const MenuNode& parent,
                                             const Node& child) {
  if (!parent.holds_items())
    return std::unexpected(
        failed(m, fmt::format("a {} holds no items", menu_kind_name(parent.type))));
  // A Menu is only ever a whole menu bar or popup; nesting goes through a Submenu.
  if (child->type == MenuKind::Menu)
    return std::unexpected(failed(m, "a Menu cannot stand inside another menu; use a Submenu"));
  // Refuses a cycle: if submenu B already holds A, putting B into A would make A contain itself.
  if (child->contains(&parent))
    return std::unexpected(failed(m, "a menu cannot hold itself, not even through a submenu"));
  return {};
}

// Builds and checks every entry first and stops at the first failure, so callers get either the
// whole list or an error and never a partial list.
std::expected<std::vector<Node>, std::string> items_from(const CommandMessage& m,
                                                         const MenuNode& parent, const Json& list) {
  if (!list.is_array()) return std::unexpected(failed(m, "`items` must be a list"));
  std::vector<Node> nodes;
  for (const Json& value : list) {
    auto node = item_from(m, value);
    if (!node) return std::unexpected(node.error());
    if (auto ok = check_child(m, parent, *node); !ok) return std::unexpected(ok.error());
    nodes.push_back(std::move(*node));
  }
  return nodes;
}

// {id?, text?, enabled?, checked?, accelerator?, icon?: image id, item?: predefined, items?}
Built build(const CommandMessage& m, MenuKind kind, const Json& options) {
  // The window's PageMenus makes the node, so nothing can be built without an application.
  PageMenus* menus = menus_of(m);
  if (menus == nullptr) return std::unexpected(failed(m, "no application"));
  auto id = member(m, options, "id", &Json::is_string, "a string");
  auto text = member(m, options, "text", &Json::is_string, "a string");
  auto enabled = member(m, options, "enabled", &Json::is_boolean, "true or false");
  auto checked = member(m, options, "checked", &Json::is_boolean, "true or false");
  auto accelerator = member(m, options, "accelerator", &Json::is_string, "a string");
  auto icon = member(m, options, "icon", &Json::is_number_unsigned, "an image resource id");
  auto item = member(m, options, "item", &Json::is_string, "the name of a predefined item");
  // Every member is read before any is used; the first bad one, in the order above, is the error
  // reported.
  for (const auto* read : {&id, &text, &enabled, &checked, &accelerator, &icon, &item})
    if (!*read) return std::unexpected(read->error());

  std::optional<StandardItem> standard;
  AppAction action = AppAction::None;
  // Caption defaults to empty; a Predefined item may take its table caption instead.
  std::string caption = *text ? (*text)->get<std::string>() : "";
  if (kind == MenuKind::Predefined) {
    std::string name = *item ? (*item)->get<std::string>() : "";
    // Only Predefined kinds look at `item`; for other kinds it is ignored.
    auto found = std::ranges::find(kPredefined, name, &Predefined::name);
    // A macOS-only name gets its own error so the page learns why it is refused, not just that it
    // is unknown.
    if (found == kPredefined.end() && std::ranges::find(kMacOnly, name) != std::end(kMacOnly))
      return std::unexpected(
          failed(m, fmt::format("the predefined item `{}` is not available on "
                                "Linux: it belongs to the macOS application menu",
                                name)));
    if (found == kPredefined.end())
      return std::unexpected(failed(m, fmt::format("there is no predefined item `{}`", name)));
    standard = found->item;
    action = found->action;
    // A given `text` wins over the table's caption; otherwise "SelectAll", for example, is
    // captioned "Select All".
    if (!*text) caption = found->caption;
  }
  std::optional<Accelerator> keys;
  if (*accelerator) {
    // A string that does not parse is an error rather than an item without keys.
    keys = parse_accelerator((*accelerator)->get<std::string>());
    if (!keys)
      return std::unexpected(
          failed(m, fmt::format("`{}` is not an accelerator", (*accelerator)->get<std::string>())));
  }
  std::shared_ptr<Image> image;
  if (*icon) {
    // As in item_from, ids past 32 bits cannot name a resource.
    if ((*icon)->get<std::uint64_t>() > UINT32_MAX)
      return std::unexpected(failed(m, "no such image"));
    auto found = find_resource<Image>(m, (*icon)->get<ResourceId>());
    if (!found) return std::unexpected(found.error());
    image = *found;
  }

  // A missing `id` gives the node an empty id.
  Node node = menus->make(kind, *id ? (*id)->get<std::string>() : "", m.window_label, action);
  node->text = std::move(caption);
  node->standard = standard;
  // Enabled unless told otherwise; checked only when `checked` is present and true.
  node->enabled = *enabled ? (*enabled)->get<bool>() : true;
  node->checked = *checked && (*checked)->get<bool>();
  node->accelerator = keys;
  node->icon = std::move(image);
  // Runs once enabled and checked hold their final values.
  node->sync_action();
  // Children are added last: check_child needs the new node itself as the parent, and a bad child
  // fails the whole build.
  if (auto list = options.find("items"); list != options.end() && !list->is_null()) {
    auto items = items_from(m, *node, *list);
    if (!items) return std::unexpected(items.error());
    node->items = std::move(*items);
  }
  return node;
}

// A new node answers [rid, id]; the rid is given here, when the page first receives it.
void answer_new(CommandMessage& m, const Built& node) {
  if (!node) return m.resolver.reject(node.error());
  m.resolver.resolve(Json::array({rid_for(m, *node), (*node)->id}));
}

// {kind, options?}
void new_menu(CommandMessage& m, const PluginScopes&) {
  // `kind` is required; `options` may be left out.
  auto kind_name = read_string_arg(m, "kind");
  if (!kind_name) return m.resolver.reject(kind_name.error());
  auto kind = menu_kind_from_name(*kind_name);
  if (!kind) return m.resolver.reject(failed(m, fmt::format("unknown menu kind `{}`", *kind_name)));
  auto options = read_optional_json_arg(m, "options");
  if (!options) return m.resolver.reject(options.error());
  // A null or absent `options` becomes an empty object, so build's lookups always run on an
  // object.
  if (!options->is_null() && !options->is_object())
    return m.resolver.reject(failed(m, "`options` must be an object"));
  answer_new(m, build(m, *kind, options->is_null() ? Json::object() : *options));
}

// The framework's own menu bar: File, Edit and Window with the desktop's standard items.
void create_default(CommandMessage& m, const PluginScopes&) {
  // Builds the options of a Submenu whose items are all Predefined entries named from kPredefined.
  auto submenu = [](std::string_view text, std::initializer_list<std::string_view> items) {
    Json list = Json::array();
    for (std::string_view item : items) list.push_back({{"kind", "Predefined"}, {"item", item}});
    return Json{{"kind", "Submenu"}, {"text", text}, {"items", list}};
  };
  // The default bar is written as options and goes through build like any page request, so the
  // same checks and captions apply.
  Json menu{{"items", Json::array({submenu("File", {"CloseWindow"}),
                                   submenu("Edit", {"Undo", "Redo", "Separator", "Cut", "Copy",
                                                    "Paste", "SelectAll"}),
                                   submenu("Window", {"Minimize", "Maximize"})})}};
  answer_new(m, build(m, MenuKind::Menu, menu));
}

// Reads the node named by `rid`, then runs Body(node, message) and answers its result.
template <std::expected<Json, std::string> (*Body)(const Node&, CommandMessage&)>
void on_node(CommandMessage& m, const PluginScopes&) {
  // Every handler wrapped here reads the node from `rid` first; a missing node rejects before Body
  // runs.
  auto node = read_resource_arg<MenuNode>(m);
  if (!node) return m.resolver.reject(node.error());
  auto result = Body(*node, m);
  if (!result) return m.resolver.reject(result.error());
  m.resolver.resolve(std::move(*result));
}

using Result = std::expected<Json, std::string>;

// Tells the window's PageMenus that a menu tree changed, and answers null.
Result changed(const CommandMessage& m) {
  menus_of(m)->changed();
  return nullptr;
}

// The position may equal the item count to add at the end: for a menu of 3 items, 0 to 3 pass and
// 4 is refused.
std::expected<std::size_t, std::string> position_arg(CommandMessage& m, std::size_t limit) {
  auto position = read_u64_arg(m, "position");
  if (!position) return std::unexpected(position.error());
  if (*position > limit)
    return std::unexpected(failed(
        m, fmt::format("position {} is past the end of a menu of {} items", *position, limit)));
  return static_cast<std::size_t>(*position);
}

// Puts the `items` at the position (nullopt: the end).
Result insert_at(const Node& menu, CommandMessage& m, std::optional<std::size_t> at) {
  auto list = read_json_arg(m, "items");
  if (!list) return std::unexpected(list.error());
  auto items = items_from(m, *menu, *list);
  if (!items) return std::unexpected(items.error());
  // Positions reach here already checked (or as 0), so the insert stays within the list.
  std::size_t position = at.value_or(menu->items.size());
  // Runs only after items_from accepted the whole list, so a failing list leaves the menu as it
  // was.
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(position), items->begin(),
                     items->end());
  return changed(m);
}

// Prepend inserts at 0, which any menu accepts, and append at the current end; only insert reads a
// position from the page.
Result append(const Node& menu, CommandMessage& m) { return insert_at(menu, m, std::nullopt); }
Result prepend(const Node& menu, CommandMessage& m) { return insert_at(menu, m, 0); }
Result insert(const Node& menu, CommandMessage& m) {
  auto position = position_arg(m, menu->items.size());
  if (!position) return std::unexpected(position.error());
  return insert_at(menu, m, *position);
}

// {rid, item: id}: the item leaves the menu (the page still holds it).
Result remove(const Node& menu, CommandMessage& m) {
  // `item` is a resource id like `rid`.
  auto item = read_resource_arg<MenuNode>(m, "item");
  if (!item) return std::unexpected(item.error());
  // Compares nodes by identity, not by id; if the same node stands twice, only its first place is
  // removed.
  auto found = std::ranges::find(menu->items, *item);
  if (found == menu->items.end()) return std::unexpected(failed(m, "the item is not in the menu"));
  menu->items.erase(found);
  return changed(m);
}

// {rid, position} -> the removed item, or null past the end.
Result remove_at(const Node& menu, CommandMessage& m) {
  auto position = read_u64_arg(m, "position");
  if (!position) return std::unexpected(position.error());
  // Unlike insert, a position past the end is not an error: it answers null and changes nothing.
  if (*position >= menu->items.size()) return nullptr;
  // Copied before the erase so the node stays alive for the answer.
  Node removed = menu->items[*position];
  menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(*position));
  // changed always answers null, so its result is not needed; the answer is the removed item.
  changed(m);
  return item_triple(m, removed);
}

// Listing gives each child an id in this window if it had none.
Result items(const Node& menu, CommandMessage& m) {
  Json list = Json::array();
  for (const Node& item : menu->items) list.push_back(item_triple(m, item));
  return list;
}

// {rid, id}: the item with this id in the menu or below it, or null.
Result get(const Node& menu, CommandMessage& m) {
  auto id = read_string_arg(m, "id");
  if (!id) return std::unexpected(id.error());
  // A depth-first search in menu order: the stack holds children reversed, so for [A[B], C] the
  // order is A, B, C and the first node with the id wins.
  std::vector<Node> pending(menu->items.rbegin(), menu->items.rend());
  while (!pending.empty()) {
    Node node = std::move(pending.back());
    pending.pop_back();
    if (node->id == *id) return item_triple(m, node);
    pending.insert(pending.end(), node->items.rbegin(), node->items.rend());
  }
  return nullptr;
}

// Any kind answers its text, including ones whose text is never shown.
Result text(const Node& node, CommandMessage&) { return node->text; }

Result set_text(const Node& node, CommandMessage& m) {
  auto text = read_string_arg(m, "text");
  if (!text) return std::unexpected(text.error());
  node->text = std::move(*text);
  return changed(m);
}

Result is_enabled(const Node& node, CommandMessage&) { return node->enabled; }

// Unlike the setters below it, this one ends with sync_action and never calls changed.
Result set_enabled(const Node& node, CommandMessage& m) {
  auto enabled = read_bool_arg(m, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  node->enabled = *enabled;
  node->sync_action();
  return nullptr;
}

// Check state is kept for every node, but only a Check item reports or takes it.
Result is_checked(const Node& node, CommandMessage& m) {
  if (node->type != MenuKind::Check)
    return std::unexpected(failed(m, "only a Check item is checked"));
  return node->checked;
}

Result set_checked(const Node& node, CommandMessage& m) {
  if (node->type != MenuKind::Check)
    return std::unexpected(failed(m, "only a Check item is checked"));
  auto checked = read_bool_arg(m, "checked");
  if (!checked) return std::unexpected(checked.error());
  node->checked = *checked;
  node->sync_action();
  return nullptr;
}

// {rid, accelerator: text or null}
Result set_accelerator(const Node& node, CommandMessage& m) {
  // Only kinds that can be chosen take keys; others reject before the argument is read.
  if (!node->is_choosable())
    return std::unexpected(
        failed(m, fmt::format("a {} has no accelerator", menu_kind_name(node->type))));
  // A null accelerator clears the keys; text that does not parse is an error.
  auto text = read_optional_string_arg(m, "accelerator");
  if (!text) return std::unexpected(text.error());
  std::optional<Accelerator> keys;
  if (*text) {
    keys = parse_accelerator(**text);
    if (!keys) return std::unexpected(failed(m, fmt::format("`{}` is not an accelerator", **text)));
  }
  node->accelerator = keys;
  return changed(m);
}

// {rid, icon: image id or null}
Result set_icon(const Node& node, CommandMessage& m) {
  if (node->type != MenuKind::Icon)
    return std::unexpected(failed(m, "only an Icon item shows an icon"));
  auto icon = read_optional_json_arg(m, "icon");
  if (!icon) return std::unexpected(icon.error());
  // Null removes the icon; any other value must be an image resource id.
  if (icon->is_null()) {
    node->icon.reset();
    return changed(m);
  }
  // Reads the same `icon` argument again, this time as an image resource.
  auto image = read_resource_arg<Image>(m, "icon");
  if (!image) return std::unexpected(image.error());
  node->icon = std::move(*image);
  return changed(m);
}

// The target window defaults to the caller's, and a window without a view counts as missing.
std::expected<std::shared_ptr<WebWindow>, std::string> window_arg(CommandMessage& m) {
  auto label = read_optional_string_arg(m, "window");
  if (!label) return std::unexpected(label.error());
  auto window = app_of(m)->find_web_window(label->value_or(m.window_label));
  if (!window || window->view() == nullptr)
    return std::unexpected(
        failed(m, fmt::format("no window labelled `{}`", label->value_or(m.window_label))));
  return window;
}

// Gate for the two menu-bar setters: a Submenu, item or separator cannot stand as a bar.
Result menu_bar_only(const Node& node, CommandMessage& m) {
  if (node->type != MenuKind::Menu)
    return std::unexpected(failed(m, "only a Menu stands as a menu bar; a Submenu does not"));
  return nullptr;
}

// The menu this one replaced, as [rid, id], when the calling page holds it; else null.
Json replaced(CommandMessage& m, const Node& previous) {
  // Nothing was replaced, so the answer is null.
  if (!previous) return nullptr;
  // A menu held only by another window has no id here, so this page is answered null rather than
  // given an id for it.
  ResourceId id = m.app->resources().id_of(m.window_label, previous.get());
  return id != 0 ? Json::array({id, previous->id}) : Json(nullptr);
}

Result set_as_app_menu(const Node& node, CommandMessage& m) {
  if (auto ok = menu_bar_only(node, m); !ok) return ok;
  // set_app_menu hands back the menu it displaced, which the answer reports.
  return replaced(m, menus_of(m)->set_app_menu(node));
}

// {rid, window?}
Result set_as_window_menu(const Node& node, CommandMessage& m) {
  // Same as the application menu, but for one window, the caller's unless `window` names another.
  if (auto ok = menu_bar_only(node, m); !ok) return ok;
  auto window = window_arg(m);
  if (!window) return std::unexpected(window.error());
  return replaced(m, menus_of(m)->set_window_menu(**window, node));
}

// {rid, window?, at?: {x, y}}: logical pixels of the page, as its mouse events give them.
Result popup(const Node& node, CommandMessage& m) {
  // Items and separators cannot pop up; a Menu or Submenu can.
  if (!node->holds_items()) return std::unexpected(failed(m, "only a menu or submenu pops up"));
  auto window = window_arg(m);
  if (!window) return std::unexpected(window.error());
  auto at = read_optional_json_arg(m, "at");
  if (!at) return std::unexpected(at.error());
  std::optional<std::pair<double, double>> point;
  if (!at->is_null()) {
    // `at` is optional; when given it must be an object with numeric x and y.
    if (!at->is_object() || !(*at)["x"].is_number() || !(*at)["y"].is_number())
      return std::unexpected(failed(m, "`at` must be {x, y} in the page's pixels"));
    point = std::pair{(*at)["x"].get<double>(), (*at)["y"].get<double>()};
  }
  // Without a point PageMenus chooses where the menu opens.
  menus_of(m)->popup(**window, *node, point);
  return nullptr;
}

// The command names the page sends, each with its handler; handlers wrapped in on_node take the
// node's `rid`, while new and create_default make a node instead.
constexpr PluginCommand kMenu[] = {
    {"plugin:menu|append", on_node<append>},
    {"plugin:menu|create_default", create_default},
    {"plugin:menu|get", on_node<get>},
    {"plugin:menu|insert", on_node<insert>},
    {"plugin:menu|is_checked", on_node<is_checked>},
    {"plugin:menu|is_enabled", on_node<is_enabled>},
    {"plugin:menu|items", on_node<items>},
    {"plugin:menu|new", new_menu},
    {"plugin:menu|popup", on_node<popup>},
    {"plugin:menu|prepend", on_node<prepend>},
    {"plugin:menu|remove", on_node<remove>},
    {"plugin:menu|remove_at", on_node<remove_at>},
    {"plugin:menu|set_accelerator", on_node<set_accelerator>},
    {"plugin:menu|set_as_app_menu", on_node<set_as_app_menu>},
    {"plugin:menu|set_as_window_menu", on_node<set_as_window_menu>},
    {"plugin:menu|set_checked", on_node<set_checked>},
    {"plugin:menu|set_enabled", on_node<set_enabled>},
    {"plugin:menu|set_icon", on_node<set_icon>},
    {"plugin:menu|set_text", on_node<set_text>},
    {"plugin:menu|text", on_node<text>},
};

}  // namespace

// The whole table as the menu plug-in's group.
PluginGroup menu_plugin_commands() { return kMenu; }

}  // namespace host::gtk
