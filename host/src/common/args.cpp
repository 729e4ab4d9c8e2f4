// Argument readers for command messages. The detail texts follow the wording the page's code
// already matches on: "invalid type: {unexpected}, expected {expected}".
#include <fmt/format.h>

#include <limits>

#include "host/command.hpp"

namespace host {
namespace {

using Found = std::expected<const Json*, std::string>;

// The member, nullptr when it is absent, or the error for a bytes payload.
Found find_member(const CommandMessage& m, std::string_view key) {
  // A bytes payload has no keys, so every keyed read of it fails, naming the command and the key.
  if (std::holds_alternative<Bytes>(m.payload)) {
    return std::unexpected(invalid_args_text(
        key, m.name,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    m.name, key)));
  }
  const Json& args = std::get<Json>(m.payload);
  // Arguments that are not a JSON object are read as having no members: required keys then report
  // as missing, and optional ones read as absent.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::string missing_text(const CommandMessage& m, std::string_view key) {
  return invalid_args_text(key, m.name,
                           fmt::format("command {} missing required key {}", m.name, key));
}

// Turns absence into the missing-key error; a member that is present, even JSON null, passes
// through.
Found require_member(const CommandMessage& m, std::string_view key) {
  Found found = find_member(m, key);
  if (found && *found == nullptr) return std::unexpected(missing_text(m, key));
  return found;
}

// Words a JSON value for error details. For example, 5 gives "integer `5`" and "x" gives "string
// \"x\"" with the quotes dump adds, while arrays and objects give only their kind.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::string:
      return fmt::format("string {}", value.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Any other type tag falls here.
    default:
      return "unit value";
  }
}

// Reads an integer member into [lo, hi]; `expected` names the target type ("u32").
template <class T>
std::expected<T, std::string> read_integer(const Json& v, std::string_view expected) {
  // Unsigned and signed JSON integers are range-checked separately. For example, 4294967296 is
  // refused for u32 as an invalid value.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
    return std::unexpected(invalid_value_text(v, expected));
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // if constexpr picks a comparison that never mixes signs: for an unsigned T, a negative n is
    // refused before the cast to uint64_t.
    if constexpr (std::is_signed_v<T>) {
      if (n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max())
        return static_cast<T>(n);
    } else {
      if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max())
        return static_cast<T>(n);
    }
    return std::unexpected(invalid_value_text(v, expected));
  }
  // Floats, strings and other kinds are an invalid type rather than an invalid value, so 1.0 is
  // refused for u32.
  return std::unexpected(invalid_type_text(v, expected));
}

template <class T>
std::expected<T, std::string> read_integer_arg(const CommandMessage& m, std::string_view key,
                                               std::string_view expected) {
  // Requires the key, then wraps the reader's detail in the args text naming the key and the
  // command.
  Found member = require_member(m, key);
  if (!member) return std::unexpected(member.error());
  auto value = read_integer<T>(**member, expected);
  if (!value) return std::unexpected(invalid_args_text(key, m.name, value.error()));
  return value;
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail) {
  // Gives, for example, "invalid args `path` for command `x`: invalid type: null, expected a
  // string".
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string invalid_type_text(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value_text(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::expected<std::string, std::string> read_string_arg(const CommandMessage& m,
                                                        std::string_view key) {
  Found member = require_member(m, key);
  if (!member) return std::unexpected(member.error());
  // JSON null counts as present but not a string, so a required string given as null is an invalid
  // type, unlike in the optional readers.
  if (!(*member)->is_string())
    return std::unexpected(invalid_args_text(key, m.name, invalid_type_text(**member, "a string")));
  return (*member)->get<std::string>();
}

std::optional<std::string> path_text_problem(std::string_view path) {
  // Only embedded NUL bytes are refused: C path calls stop at the first one and would act on a
  // shorter path.
  if (path.find('\0') != std::string_view::npos) return "the path contains a NUL byte";
  return std::nullopt;
}

std::expected<std::string, std::string> read_path_arg(const CommandMessage& m,
                                                      std::string_view key) {
  auto path = read_string_arg(m, key);
  if (!path) return path;
  if (auto problem = path_text_problem(*path))
    return std::unexpected(invalid_args_text(key, m.name, *problem));
  return path;
}

std::expected<std::optional<std::string>, std::string> read_optional_path_arg(
    const CommandMessage& m, std::string_view key) {
  auto path = read_optional_string_arg(m, key);
  // An error or an absent value is returned as it is; only a present string is checked for NUL
  // bytes.
  if (!path || !*path) return path;
  if (auto problem = path_text_problem(**path))
    return std::unexpected(invalid_args_text(key, m.name, *problem));
  return path;
}

std::expected<bool, std::string> read_bool_arg(const CommandMessage& m, std::string_view key) {
  Found member = require_member(m, key);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_boolean())
    return std::unexpected(
        invalid_args_text(key, m.name, invalid_type_text(**member, "a boolean")));
  return (*member)->get<bool>();
}

std::expected<std::uint32_t, std::string> read_u32_arg(const CommandMessage& m,
                                                       std::string_view key) {
  return read_integer_arg<std::uint32_t>(m, key, "u32");
}

std::expected<std::uint64_t, std::string> read_u64_arg(const CommandMessage& m,
                                                       std::string_view key) {
  return read_integer_arg<std::uint64_t>(m, key, "u64");
}

std::expected<std::int64_t, std::string> read_i64_arg(const CommandMessage& m,
                                                      std::string_view key) {
  return read_integer_arg<std::int64_t>(m, key, "i64");
}

std::expected<Bytes, std::string> read_byte_array_arg(const CommandMessage& m,
                                                      std::string_view key) {
  Found member = require_member(m, key);
  if (!member) return std::unexpected(member.error());
  const Json& v = **member;
  if (!v.is_array())
    return std::unexpected(invalid_args_text(key, m.name, invalid_type_text(v, "a sequence")));
  Bytes bytes;
  bytes.reserve(v.size());
  // Each element must be an integer from 0 to 255, and the first that is not ends the read. For
  // example, 256 gives "invalid value: integer `256`, expected u8".
  for (const Json& item : v) {
    auto byte = read_integer<std::uint8_t>(item, "u8");
    if (!byte) return std::unexpected(invalid_args_text(key, m.name, byte.error()));
    bytes.push_back(*byte);
  }
  return bytes;
}

std::expected<std::optional<std::string>, std::string> read_optional_string_arg(
    const CommandMessage& m, std::string_view key) {
  // Optional readers use find_member, so a missing key and JSON null both give an empty optional,
  // while a bytes payload still errors.
  Found member = find_member(m, key);
  if (!member) return std::unexpected(member.error());
  if (*member == nullptr || (*member)->is_null()) return std::optional<std::string>{};
  if (!(*member)->is_string())
    return std::unexpected(invalid_args_text(key, m.name, invalid_type_text(**member, "a string")));
  return std::optional<std::string>((*member)->get<std::string>());
}

std::expected<std::optional<bool>, std::string> read_optional_bool_arg(const CommandMessage& m,
                                                                       std::string_view key) {
  Found member = find_member(m, key);
  if (!member) return std::unexpected(member.error());
  if (*member == nullptr || (*member)->is_null()) return std::optional<bool>{};
  if (!(*member)->is_boolean())
    return std::unexpected(
        invalid_args_text(key, m.name, invalid_type_text(**member, "a boolean")));
  return std::optional<bool>((*member)->get<bool>());
}

std::expected<Json, std::string> read_json_arg(const CommandMessage& m, std::string_view key) {
  Found member = require_member(m, key);
  if (!member) return std::unexpected(member.error());
  // Returns a copy of the member, JSON null included, with no type check.
  return **member;
}

std::expected<Json, std::string> read_optional_json_arg(const CommandMessage& m,
                                                        std::string_view key) {
  Found member = find_member(m, key);
  if (!member) return std::unexpected(member.error());
  // A missing key reads as JSON null, so callers cannot tell it from an explicit null.
  return *member == nullptr ? Json(nullptr) : **member;
}

}  // namespace host
