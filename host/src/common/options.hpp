#pragma once
// Reads the members of an options object that a framework command takes as one argument
// ({options: {title, width, ...}}). Errors name the member as "options.title" in the framework's
// usual "invalid args" text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/command.hpp"

namespace host {

class Options {
 public:
  // The object under `key` of the message's arguments; an absent or null member reads as empty.
  static std::expected<Options, std::string> read(const CommandMessage& m, std::string_view key);
  // The list of objects under `key` of the message's arguments (required).
  static std::expected<std::vector<Options>, std::string> read_list(const CommandMessage& m,
                                                                    std::string_view key);

  std::expected<std::optional<std::string>, std::string> text(std::string_view member) const;
  // Text without a NUL byte (it would end the text early where the system reads it).
  std::expected<std::optional<std::string>, std::string> plain_text(std::string_view member) const;
  // An absolute path, without a NUL byte.
  std::expected<std::optional<std::string>, std::string> path(std::string_view member) const;
  std::expected<std::optional<bool>, std::string> flag(std::string_view member) const;
  // A finite number above 0 (a size in logical pixels).
  std::expected<std::optional<double>, std::string> size(std::string_view member) const;
  // A finite number, also 0 or below (a place on the screen in logical pixels).
  std::expected<std::optional<double>, std::string> coordinate(std::string_view member) const;
  // A resource id (a whole number that fits 32 bits).
  std::expected<std::optional<std::uint32_t>, std::string> id(std::string_view member) const;
  // The member as the page sent it; null when absent.
  const Json& raw(std::string_view member) const;
  // A list of texts.
  std::expected<std::optional<std::vector<std::string>>, std::string> texts(
      std::string_view member) const;
  // A list of objects, each read with the same rules.
  std::expected<std::optional<std::vector<Options>>, std::string> list(
      std::string_view member) const;

 private:
  Options(Json value, std::string path, std::string command)
      : value_(std::move(value)), path_(std::move(path)), command_(std::move(command)) {}
  const Json* find(std::string_view member) const;
  // The argument's name in error texts ("options.title").
  std::string child(std::string_view member) const;
  std::string error(std::string_view member, const Json& value, std::string_view expected) const;

  Json value_;
  std::string path_;
  std::string command_;
};

}  // namespace host
