// Opening an attachment with the desktop's default application.
#include <fmt/format.h>

#include <string_view>

#include "core/data_dir/data_dir.hpp"
#include "core/data_dir/state.hpp"
#include "src/commands/answer.hpp"
#include "src/commands/attachment_file.hpp"
#include "src/commands/commands.hpp"

namespace app {
namespace {

// The windows that list attachments: the main window and the note pop-outs. The meeting
// mini-windows show no attachment and have no reason to start applications.
bool shows_attachments(std::string_view label) {
  return label == "main" || label.starts_with("popout-");
}

}  // namespace

void run_open_attachment_file(host::CommandMessage& m) {
  if (!shows_attachments(m.window_label)) {
    m.resolver.reject(fmt::format("the window \"{}\" may not open attachments", m.window_label));
    return;
  }
  auto data_dir = host::read_state_arg<core::EffectiveDataDir>(m);
  if (rejected(m, data_dir)) return;
  auto path = host::read_path_arg(m, "path");
  if (rejected(m, path)) return;
  answer(m, app::open_attachment_file((*data_dir)->path(), *path));
}

}  // namespace app
