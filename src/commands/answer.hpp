#pragma once
// Small helpers shared by the command files.
#include <expected>
#include <string>

#include "host/command.hpp"

namespace app {

// Answers a body's result: the JSON value, or the error text as the rejection.
inline void answer(const host::CommandMessage& m, std::expected<host::Json, std::string> result) {
  if (result) {
    m.resolver.resolve(std::move(*result));
  } else {
    m.resolver.reject(std::move(result.error()));
  }
}

// Rejects with the reader's error and gives true when an argument could not be read.
template <class T>
bool rejected(const host::CommandMessage& m, const std::expected<T, std::string>& arg) {
  if (arg) return false;
  m.resolver.reject(arg.error());
  return true;
}

// The answer of a command whose body is not part of this build yet.
inline void answer_not_built(const host::CommandMessage& m) {
  m.resolver.reject(m.name + ": not built yet");
}

}  // namespace app
