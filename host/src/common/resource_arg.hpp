#pragma once
// Reading a resource id from a command's arguments: the calling window's resource of the wanted
// kind, or an error text naming the id. Each resource type names its kind as `kKind`.
#include <fmt/format.h>

#include <expected>
#include <memory>
#include <string>

#include "host/command.hpp"
#include "host/resources.hpp"

namespace host {

template <class T>
std::expected<std::shared_ptr<T>, std::string> find_resource(const CommandMessage& m,
                                                             ResourceId id) {
  if (m.app == nullptr) return std::unexpected(fmt::format("{}: no application", m.name));
  std::shared_ptr<Resource> found = m.app->resources().find(m.window_label, id);
  if (!found)
    return std::unexpected(
        fmt::format("{}: this window holds no {} with id {}", m.name, T::kKind, id));
  auto typed = std::dynamic_pointer_cast<T>(found);
  if (!typed)
    return std::unexpected(
        fmt::format("{}: resource {} is of kind {}, not {}", m.name, id, found->kind(), T::kKind));
  return typed;
}

template <class T>
std::expected<std::shared_ptr<T>, std::string> read_resource_arg(const CommandMessage& m,
                                                                 std::string_view key = "rid") {
  auto id = read_u32_arg(m, key);
  if (!id) return std::unexpected(id.error());
  return find_resource<T>(m, *id);
}

}  // namespace host
