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

// Answers null when the body succeeded, else its error text.
inline void answer(const host::CommandMessage& m, const std::expected<void, std::string>& done) {
  if (done) {
    m.resolver.resolve(nullptr);
  } else {
    m.resolver.reject(done.error());
  }
}

// Answers raw bytes (the page gets an ArrayBuffer), or the body's error text.
inline void answer(const host::CommandMessage& m, std::expected<host::Bytes, std::string> result) {
  if (result) {
    m.resolver.resolve_bytes(std::move(*result));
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

}  // namespace app
