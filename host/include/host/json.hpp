#pragma once
// The JSON value type shared by the framework and the shell. Parse with exceptions off:
// host::Json::parse(text, nullptr, false) gives a discarded value on bad input.
#include <nlohmann/json.hpp>

namespace host {
using Json = nlohmann::json;
}  // namespace host
