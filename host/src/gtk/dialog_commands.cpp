// The dialog plug-in with GTK's own dialogs: a message with its buttons, and the file chooser for
// opening and saving (the desktop's portal dialog where one runs). Each dialog is modal to the
// calling window and answers when the user closes it; the main loop runs on meanwhile. Every
// argument is read and checked before a dialog is made: a malformed call opens nothing.
#include <fmt/format.h>

#include <memory>

#include "../common/options.hpp"
#include "command_support.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

// The message waits with the dialog and is answered once, when the dialog ends.
struct Waiting {
  // The message is moved in here once the dialog exists, and the response handler answers it.
  CommandMessage message;
  // When set, the chooser's answer is an array of paths rather than one path.
  bool multiple = false;
};

// If there is no GTK application or the calling window is gone, the dialog gets no parent.
GtkWindow* parent_of(const CommandMessage& m) {
  App* app = app_of(m);
  auto window = app != nullptr ? app->find_web_window(m.window_label) : nullptr;
  return window ? window->gtk_window() : nullptr;
}

// ---- message -------------------------------------------------------------------------------

struct MessageKind {
  std::string_view name;
  GtkMessageType type;
};
// The names are compared exactly, so "Info" is an unknown kind.
constexpr MessageKind kKinds[] = {
    {"info", GTK_MESSAGE_INFO}, {"warning", GTK_MESSAGE_WARNING}, {"error", GTK_MESSAGE_ERROR}};

struct MessageButtons {
  std::string_view name;
  GtkButtonsType buttons;
  GtkResponseType yes;  // the default: Return answers yes, Escape no
};
constexpr MessageButtons kButtons[] = {{"Ok", GTK_BUTTONS_OK, GTK_RESPONSE_OK},
                                       {"OkCancel", GTK_BUTTONS_OK_CANCEL, GTK_RESPONSE_OK},
                                       {"YesNo", GTK_BUTTONS_YES_NO, GTK_RESPONSE_YES}};

// An absent key picks the fallback row. An unknown value lists every name: kind "fatal" gives
// "unknown variant `fatal`, expected one of `info`, `warning`, `error`". The first name gets no
// leading comma because `names` is still empty at that point.
template <class Row, std::size_t N>
std::expected<const Row*, std::string> pick(const Row (&rows)[N], const CommandMessage& m,
                                            std::string_view key, std::string_view fallback) {
  auto value = read_optional_string_arg(m, key);
  if (!value) return std::unexpected(value.error());
  std::string_view wanted = value->has_value() ? std::string_view(**value) : fallback;
  for (const Row& row : rows)
    if (row.name == wanted) return &row;
  std::string names;
  for (const Row& row : rows) names += fmt::format("{}`{}`", names.empty() ? "" : ", ", row.name);
  return std::unexpected(invalid_args_text(
      key, m.name, fmt::format("unknown variant `{}`, expected one of {}", wanted, names)));
}

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  // Taking ownership here frees the Waiting after the answer, whichever response came.
  std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
  // OK and Yes say yes; Cancel, No and a dialog closed otherwise say no.
  waiting->message.resolver.resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// Shown text ends at a NUL byte: a text holding one would show something else than was asked.
std::expected<void, std::string> shown_whole(const CommandMessage& m, std::string_view key,
                                             const std::string* text) {
  // nullptr stands for an absent title, which passes.
  if (text == nullptr || text->find('\0') == std::string::npos) return {};
  return std::unexpected(invalid_args_text(key, m.name, "the text contains a NUL byte"));
}

// {message, title?, kind?: "info"|"warning"|"error", buttons?: "Ok"|"OkCancel"|"YesNo"} -> bool
void message(CommandMessage& m, const PluginScopes&) {
  auto text = read_string_arg(m, "message");
  if (!text) return m.resolver.reject(text.error());
  if (auto whole = shown_whole(m, "message", &*text); !whole)
    return m.resolver.reject(whole.error());
  auto title = read_optional_string_arg(m, "title");
  if (!title) return m.resolver.reject(title.error());
  if (auto whole = shown_whole(m, "title", *title ? &**title : nullptr); !whole)
    return m.resolver.reject(whole.error());
  auto kind = pick(kKinds, m, "kind", "info");
  if (!kind) return m.resolver.reject(kind.error());
  auto buttons = pick(kButtons, m, "buttons", "Ok");
  if (!buttons) return m.resolver.reject(buttons.error());

  // The text goes in through "%s", so a `%` in it is shown as written and not read as a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(m), GTK_DIALOG_MODAL, (*kind)->type,
                                             (*buttons)->buttons, "%s", text->c_str());
  if (*title) gtk_window_set_title(GTK_WINDOW(dialog), (*title)->c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), (*buttons)->yes);
  // m is moved only after every argument is read, and it is not touched again here.
  auto* waiting = new Waiting{std::move(m), false};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), waiting);
  // This returns at once; the answer comes later from on_message_response.
  gtk_window_present(GTK_WINDOW(dialog));
}

// ---- open and save -------------------------------------------------------------------------

std::string file_path(GFile* file) {
  // A file without a local path gives an empty string.
  char* path = g_file_get_path(file);
  std::string out = path != nullptr ? path : "";
  g_free(path);
  return out;
}

void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The answer stays null when the dialog was cancelled, or when it was accepted with no file to
  // read.
  Json answer = nullptr;  // cancelled
  if (response == GTK_RESPONSE_ACCEPT) {
    if (waiting->multiple) {
      answer = Json::array();
      // The list and each item fetched from it are new references, hence the unrefs.
      GListModel* files = gtk_file_chooser_get_files(chooser);
      for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
        auto* file = G_FILE(g_list_model_get_item(files, i));
        answer.push_back(file_path(file));
        g_object_unref(file);
      }
      g_object_unref(files);
    } else if (GFile* file = gtk_file_chooser_get_file(chooser)) {
      answer = file_path(file);
      g_object_unref(file);
    }
  }
  waiting->message.resolver.resolve(std::move(answer));
  // This drops the reference from gtk_file_chooser_native_new, ending the dialog object.
  g_object_unref(dialog);
}

struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// filters: [{name, extensions: ["txt", ...]}]; an extension is a non-empty name part.
std::expected<std::vector<Filter>, std::string> read_filters(const CommandMessage& m,
                                                             const Options& options) {
  // An absent filters option gives an empty list, so no filter is added.
  auto filters = options.list("filters");
  if (!filters) return std::unexpected(filters.error());
  std::vector<Filter> out;
  for (const Options& entry : filters->value_or(std::vector<Options>{})) {
    auto name = entry.plain_text("name");
    if (!name) return std::unexpected(name.error());
    auto extensions = entry.texts("extensions");
    if (!extensions) return std::unexpected(extensions.error());
    for (const std::string& extension : extensions->value_or(std::vector<std::string>{})) {
      // The two-character view holds both '/' and a NUL, because a plain "/\0" literal would end
      // at the NUL. So "tar.gz" passes, while "a/b" and "" are rejected, and the whole call fails.
      if (extension.empty() ||
          extension.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::unexpected(invalid_args_text(
            "options.filters", m.name,
            fmt::format("`{}` is not an extension (a non-empty name part without `/`)",
                        extension)));
    }
    // A filter without a name gets an empty name.
    out.push_back({name->value_or(""), extensions->value_or(std::vector<std::string>{})});
  }
  return out;
}

void add_filters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
  for (const Filter& entry : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const std::string& extension : entry.extensions)
      gtk_file_filter_add_suffix(filter, extension.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    // The chooser keeps its own reference, so this one is released.
    g_object_unref(filter);
  }
}

// defaultPath: a folder to start in, or (when saving) a file whose folder and name are proposed.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  // This also works for a path that does not exist; the query then reports no directory.
  GFile* file = g_file_new_for_path(path.c_str());
  if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY) {
    gtk_file_chooser_set_current_folder(chooser, file, nullptr);
  } else if (saving) {
    if (GFile* folder = g_file_get_parent(file)) {
      gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
      g_object_unref(folder);
    }
    char* name = g_file_get_basename(file);
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(name);
  } else {
    gtk_file_chooser_set_file(chooser, file, nullptr);
  }
  g_object_unref(file);
}

void choose(CommandMessage& m, bool saving) {
  // Every option is read first. The first error in the order title, directory, multiple,
  // defaultPath, filters is the one rejected.
  auto options = Options::read(m, "options");
  if (!options) return m.resolver.reject(options.error());
  auto title = options->plain_text("title");
  auto directory = options->flag("directory");
  auto multiple = options->flag("multiple");
  auto default_path = options->path("defaultPath");
  auto filters = read_filters(m, *options);
  for (const auto* error :
       {title ? nullptr : &title.error(), directory ? nullptr : &directory.error(),
        multiple ? nullptr : &multiple.error(), default_path ? nullptr : &default_path.error(),
        filters ? nullptr : &filters.error()})
    if (error != nullptr) return m.resolver.reject(*error);

  // Saving ignores `directory`; otherwise directory true picks a folder instead of a file.
  GtkFileChooserAction action = saving                       ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory->value_or(false) ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                             : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title->value_or(saving ? "Save" : "Open").c_str(), parent_of(m), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  add_filters(chooser, *filters);
  // `multiple` is ignored when saving, so the answer is then always one path or null.
  const bool many = !saving && multiple->value_or(false);
  gtk_file_chooser_set_select_multiple(chooser, many);
  if (*default_path) apply_default_path(chooser, **default_path, saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // m is handed over here and answered in on_chooser_response.
  auto* waiting = new Waiting{std::move(m), many};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), waiting);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// {options: {title?, directory?, multiple?, defaultPath?, filters?}} -> null, a path or [paths]
void open(CommandMessage& m, const PluginScopes&) { choose(m, false); }
// {options: {title?, defaultPath?, filters?}} -> null or a path
void save(CommandMessage& m, const PluginScopes&) { choose(m, true); }

constexpr PluginCommand kDialog[] = {
    {"plugin:dialog|message", message},
    {"plugin:dialog|open", open},
    {"plugin:dialog|save", save},
};

}  // namespace

// The array converts to the group handed to the plugin registry.
PluginGroup dialog_plugin_commands() { return kDialog; }

}  // namespace host::gtk
