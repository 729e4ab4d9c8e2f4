// Commands of the window, the menu and the small page services.
#include "core/menu/app_menu.hpp"
#include "core/page_services/clipboard_html.hpp"
#include "core/page_services/local_image.hpp"
#include "core/page_services/window_title.hpp"
#include "core/save_all/save_all.hpp"
#include "src/commands/answer.hpp"
#include "src/commands/commands.hpp"

namespace app {

void run_set_window_title(host::CommandMessage& m) {
  auto title = host::read_string_arg(m, "title");
  if (rejected(m, title)) return;
  core::set_main_window_title(*m.app, *title);
  m.resolver.resolve(nullptr);
}

void run_save_all_done(host::CommandMessage& m) {
  // The round number is read before the state. The round is recorded together with the calling
  // window's label, so each window answers a round for itself.
  auto round = host::read_u64_arg(m, "round");
  if (rejected(m, round)) return;
  auto rounds = host::read_state_arg<core::SaveAllRounds>(m);
  if (rejected(m, rounds)) return;
  (*rounds)->answered(m.window_label, *round);
  m.resolver.resolve(nullptr);
}

void run_set_menu_language(host::CommandMessage& m) {
  // Any JSON value is accepted at this step. Its shape is checked by `read_menu_labels`, whose
  // failure rejects naming "labels".
  auto value = host::read_json_arg(m, "labels");
  if (rejected(m, value)) return;
  auto labels = core::read_menu_labels(*value);
  if (!labels) {
    m.resolver.reject(host::invalid_args_text("labels", m.name, labels.error()));
    return;
  }
  answer(m, core::install_app_menu(*m.app, *labels));
}

// Answered from the clipboard's callback, after this returns.
void run_read_clipboard_html(host::CommandMessage& m) {
  core::read_clipboard_html(m.app->clipboard(),
                            [resolver = m.resolver](std::expected<std::string, std::string> html) {
                              if (html) {
                                resolver.resolve(std::move(*html));
                              } else {
                                resolver.reject(std::move(html.error()));
                              }
                            });
}

void run_read_local_image_file(host::CommandMessage& m) {
  auto path = host::read_path_arg(m, "path");
  if (rejected(m, path)) return;
  // The path argument's checks come from `read_path_arg`. Reading the file and encoding it as a
  // data URL is left to `read_local_image_data_url`.
  answer(m, core::read_local_image_data_url(*path));
}

}  // namespace app
