// Commands of the window, the menu and the small page services.
#include "core/menu/app_menu.hpp"
#include "src/commands/answer.hpp"
#include "src/commands/commands.hpp"

namespace app {

void run_set_window_title(host::CommandMessage& m) {
  auto title = host::read_string_arg(m, "title");
  if (rejected(m, title)) return;
  answer_not_built(m);
}

void run_set_menu_language(host::CommandMessage& m) {
  auto value = host::read_json_arg(m, "labels");
  if (rejected(m, value)) return;
  auto labels = core::read_menu_labels(*value);
  if (!labels) {
    m.resolver.reject(host::invalid_args_text("labels", m.name, labels.error()));
    return;
  }
  answer(m, core::install_app_menu(*m.app, *labels));
}

void run_read_clipboard_html(host::CommandMessage& m) { answer_not_built(m); }

void run_read_local_image_file(host::CommandMessage& m) {
  auto path = host::read_string_arg(m, "path");
  if (rejected(m, path)) return;
  answer_not_built(m);
}

}  // namespace app
