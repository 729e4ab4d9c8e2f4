#include "core/migration/events.hpp"

#include <string>

namespace core {

void emit_migrate_progress(host::AppHandle& app, std::uint64_t copied, std::uint64_t total) {
  // Key byte order puts `copied` before `total`, the order the page reads.
  host::Json progress = host::Json::object();
  progress["copied"] = copied;
  progress["total"] = total;
  app.emit(kMigrateProgressEvent, progress);
}

void emit_migrate_error(host::AppHandle& app, std::string_view text) {
  app.emit(kMigrateErrorEvent, host::Json(std::string(text)));
}

}  // namespace core
