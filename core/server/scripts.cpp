/*
 * Builds JavaScript snippets that tell the page about the server: its API base address, a start
 * failure, and the clearing of that failure. Each snippet is a complete list of statements. The
 * failure message becomes a JSON string literal that is inserted twice through the {0}
 * placeholder. The recovered script extends the cleared one.
 */
#include "core/server/scripts.hpp"

#include <fmt/format.h>

#include "core/support/utf8.hpp"
#include "host/json.hpp"

namespace core {

std::string api_base_script(std::uint16_t port) {
  return fmt::format(
      "window.__QUORIX_API_BASE__ = 'http://127.0.0.1:{}'; "
      "window.dispatchEvent(new CustomEvent('quorix:api-base-changed'));",
      port);
}

std::string sidecar_failed_script(std::string_view message) {
  // A message that is not valid UTF-8 cannot become a string literal.
  const std::string literal = is_valid_utf8(message) ? host::Json(std::string(message)).dump()
                                                     : host::Json("内置服务器启动失败").dump();
  // {{ and }} are fmt escapes for literal braces. The empty catch ignores a sessionStorage that
  // throws.
  return fmt::format(
      "window.__QUORIX_SIDECAR_FAILED__ = {0}; try {{ "
      "sessionStorage.setItem('quorix.desktop.sidecarFailed', {0}); }} catch (e) {{}} "
      "window.dispatchEvent(new CustomEvent('quorix:sidecar-failed'));",
      literal);
}

std::string sidecar_cleared_script() {
  return "delete window.__QUORIX_SIDECAR_FAILED__; try { "
         "sessionStorage.removeItem('quorix.desktop.sidecarFailed'); } catch (e) {}";
}

std::string sidecar_recovered_script() {
  return sidecar_cleared_script() +
         " window.dispatchEvent(new CustomEvent('quorix:sidecar-recovered'));";
}

}  // namespace core
