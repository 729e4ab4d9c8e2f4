/*
 * Wraps one JSON object from a command's arguments together with the dotted name it is reported
 * under and the command's name. read and read_list build the first Options from the message, and
 * each typed getter then looks a member up through find. An absent member and a JSON null both
 * come back as nullopt. A present member of the wrong shape becomes an "invalid args" error that
 * names the member's path. list builds nested Options whose paths carry the item's index, so
 * errors deeper down stay precise.
 */
#include "options.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace host {

std::expected<Options, std::string> Options::read(const CommandMessage& m, std::string_view key) {
  auto value = read_optional_json_arg(m, key);
  if (!value) return std::unexpected(value.error());
  // A null or absent argument reads as an empty object, so every getter then finds nothing and
  // returns nullopt.
  if (value->is_null()) return Options(Json::object(), std::string(key), m.name);
  if (!value->is_object())
    return std::unexpected(invalid_args_text(key, m.name, invalid_type_text(*value, "a map")));
  return Options(std::move(*value), std::string(key), m.name);
}

std::expected<std::vector<Options>, std::string> Options::read_list(const CommandMessage& m,
                                                                    std::string_view key) {
  auto value = read_json_arg(m, key);
  if (!value) return std::unexpected(value.error());
  // The value becomes the only member of an object with an empty path, so list does the checks and
  // names each item "key[2]" with no leading dot.
  Options whole(Json{{std::string(key), std::move(*value)}}, "", m.name);
  auto list = whole.list(key);
  if (!list) return std::unexpected(list.error());
  return std::move(list->value());
}

std::string Options::child(std::string_view member) const {
  // With path "options", member "title" gives "options.title"; at the top level the member name
  // stands alone.
  return path_.empty() ? std::string(member) : fmt::format("{}.{}", path_, member);
}

const Json* Options::find(std::string_view member) const {
  auto it = value_.find(member);
  // A JSON null counts as absent for every getter.
  return it == value_.end() || it->is_null() ? nullptr : &*it;
}

std::string Options::error(std::string_view member, const Json& value,
                           std::string_view expected) const {
  return invalid_args_text(child(member), command_, invalid_type_text(value, expected));
}

std::expected<std::optional<std::string>, std::string> Options::text(
    std::string_view member) const {
  const Json* v = find(member);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) return std::unexpected(error(member, *v, "a string"));
  return v->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> Options::plain_text(
    std::string_view member) const {
  auto value = text(member);
  // Errors, absent values and text without a NUL byte all pass through unchanged.
  if (!value || !*value || (*value)->find('\0') == std::string::npos) return value;
  return std::unexpected(invalid_args_text(fmt::format("{}.{}", path_, member), command_,
                                           "the text contains a NUL byte"));
}

std::expected<std::optional<std::string>, std::string> Options::path(
    std::string_view member) const {
  auto value = text(member);
  if (!value || !*value) return value;
  std::optional<std::string> problem = path_text_problem(**value);
  // The leading '/' is tested only on text that path_text_problem accepts, so the first problem
  // found is the one reported.
  if (!problem && !(*value)->starts_with('/')) problem = "the path is not absolute";
  if (!problem) return value;
  return std::unexpected(
      invalid_args_text(fmt::format("{}.{}", path_, member), command_, *problem));
}

std::expected<std::optional<bool>, std::string> Options::flag(std::string_view member) const {
  const Json* v = find(member);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) return std::unexpected(error(member, *v, "a boolean"));
  return v->get<bool>();
}

std::expected<std::optional<double>, std::string> Options::size(std::string_view member) const {
  const Json* v = find(member);
  if (v == nullptr) return std::nullopt;
  // The accepted range is above 0 up to 100000; NaN, infinities, 0 and negatives are refused.
  if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() <= 0 ||
      v->get<double>() > 100000)
    return std::unexpected(error(member, *v, "a size above 0"));
  return v->get<double>();
}

std::expected<std::optional<double>, std::string> Options::coordinate(
    std::string_view member) const {
  const Json* v = find(member);
  if (v == nullptr) return std::nullopt;
  // Accepts -100000 to 100000 inclusive.
  if (!v->is_number() || !std::isfinite(v->get<double>()) || std::abs(v->get<double>()) > 100000)
    return std::unexpected(error(member, *v, "a screen coordinate"));
  return v->get<double>();
}

std::expected<std::optional<std::uint32_t>, std::string> Options::id(
    std::string_view member) const {
  const Json* v = find(member);
  if (v == nullptr) return std::nullopt;
  // Only unsigned JSON integers pass, so -1 and 1.5 are refused, as is 4294967296, one above
  // UINT32_MAX.
  if (!v->is_number_unsigned() || v->get<std::uint64_t>() > UINT32_MAX)
    return std::unexpected(error(member, *v, "a resource id"));
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

const Json& Options::raw(std::string_view member) const {
  // The static null gives absent members a reference that stays valid after the call.
  static const Json null;
  const Json* v = find(member);
  return v != nullptr ? *v : null;
}

std::expected<std::optional<std::vector<std::string>>, std::string> Options::texts(
    std::string_view member) const {
  const Json* v = find(member);
  if (v == nullptr) return std::nullopt;
  std::vector<std::string> out;
  if (!v->is_array()) return std::unexpected(error(member, *v, "a sequence of strings"));
  // The first item that is not a string fails the whole list, and the error names the list member.
  for (const Json& item : *v) {
    if (!item.is_string()) return std::unexpected(error(member, item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<std::optional<std::vector<Options>>, std::string> Options::list(
    std::string_view member) const {
  const Json* v = find(member);
  if (v == nullptr) return std::nullopt;
  if (!v->is_array()) return std::unexpected(error(member, *v, "a sequence of maps"));
  std::vector<Options> out;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const Json& item = (*v)[i];
    if (!item.is_object()) return std::unexpected(error(member, item, "a map"));
    // Each item keeps the command's name and gets an indexed path, so a bad title in the third
    // item reads "options.windows[2].title".
    out.push_back(Options(item, fmt::format("{}[{}]", child(member), i), command_));
  }
  return out;
}

}  // namespace host
