#pragma once
// The JSON value type shared by the framework and the shell. Parse with exceptions off:
// host::Json::parse(text, nullptr, false) gives a discarded value on bad input.
#include <nlohmann/json.hpp>

namespace host {
using Json = nlohmann::json;
// For answers whose members must reach the page in a fixed order rather than key byte order.
using OrderedJson = nlohmann::ordered_json;
}  // namespace host
