#pragma once
// JSON text that never throws: text that is not valid UTF-8 is written with replacement
// characters instead of stopping the shell.
#include <string>

#include "host/json.hpp"

namespace host::gtk {

inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
inline std::string json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace host::gtk
