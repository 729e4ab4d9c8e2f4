#pragma once
// Commands invoked by the page: a name, a payload, the sending window and a resolver that
// answers exactly once.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/app.hpp"
#include "host/json.hpp"

namespace host {

using Bytes = std::vector<std::uint8_t>;

// The page sends either one JSON object of named arguments or a raw byte body.
using Payload = std::variant<Json, Bytes>;

struct Rejection {
  std::string message;
};

// An answer: a JSON value, raw bytes (the page gets an ArrayBuffer) or an error text (the page's
// promise rejects with that string). An OrderedJson reaches the page with its members in the
// order they were added.
using Answer = std::variant<Json, Bytes, Rejection, OrderedJson>;

// Answers a command once; later answers are ignored. Copies share the once-flag. May be called from
// any thread; the answer is delivered on the main thread.
class Resolver {
 public:
  using Sink = std::function<void(Answer)>;
  Resolver() = default;
  explicit Resolver(Sink sink);

  void resolve(Json value) const { answer(std::move(value)); }
  void resolve_ordered(OrderedJson value) const { answer(std::move(value)); }
  void resolve_bytes(Bytes bytes) const { answer(std::move(bytes)); }
  void reject(std::string message) const { answer(Rejection{std::move(message)}); }
  void answer(Answer answer) const;
  bool answered() const noexcept;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

struct CommandMessage {
  std::string name;
  Payload payload;
  std::string window_label;
  AppHandle* app = nullptr;
  Resolver resolver;
  // "scheme://host[:port]" of the page that sent the command; "null" when unknown. The framework's
  // and plug-ins' commands run only for the application's own origin.
  std::string page_origin = "null";
};

// The command hook: gives true when it took the command (and answers through the resolver, now
// or later); false leaves the answer to the framework ("Command {} not found").
using CommandHook = std::function<bool(CommandMessage&)>;

// ---- argument readers ------------------------------------------------------------------------
// Each gives the value or the error text "invalid args `{key}` for command `{name}`: {detail}".

std::expected<std::string, std::string> read_string_arg(const CommandMessage& m,
                                                        std::string_view key);
std::expected<bool, std::string> read_bool_arg(const CommandMessage& m, std::string_view key);
std::expected<std::uint32_t, std::string> read_u32_arg(const CommandMessage& m,
                                                       std::string_view key);
std::expected<std::uint64_t, std::string> read_u64_arg(const CommandMessage& m,
                                                       std::string_view key);
std::expected<std::int64_t, std::string> read_i64_arg(const CommandMessage& m,
                                                      std::string_view key);
// An array of byte values (0..255).
std::expected<Bytes, std::string> read_byte_array_arg(const CommandMessage& m,
                                                      std::string_view key);
// Text that names a file. A NUL byte would end it early in every system call, so a path that
// passed a check on its text would reach another file: refused, in every path a command takes.
std::optional<std::string> path_text_problem(std::string_view path);
std::expected<std::string, std::string> read_path_arg(const CommandMessage& m,
                                                      std::string_view key);
// A path or null; an absent member counts as null.
std::expected<std::optional<std::string>, std::string> read_optional_path_arg(
    const CommandMessage& m, std::string_view key);
// Text or null; an absent member counts as null.
std::expected<std::optional<std::string>, std::string> read_optional_string_arg(
    const CommandMessage& m, std::string_view key);
// Null or a boolean; an absent member counts as null.
std::expected<std::optional<bool>, std::string> read_optional_bool_arg(const CommandMessage& m,
                                                                       std::string_view key);
// The member's JSON value as it is (required). For arguments whose shape a later reader checks.
std::expected<Json, std::string> read_json_arg(const CommandMessage& m, std::string_view key);
// The member's JSON value, or null when absent.
std::expected<Json, std::string> read_optional_json_arg(const CommandMessage& m,
                                                        std::string_view key);

// A registered value as a command argument: the value, or the framework's rejection text when the
// type was never registered (never a fatal stop for a command).
template <class T>
std::expected<T*, std::string> read_state_arg(const CommandMessage& m) {
  if (m.app != nullptr) {
    if (T* value = m.app->state().try_get<T>()) return value;
  }
  return std::unexpected("state not managed for field `" + demangled_type_name(typeid(T)) +
                         "`; use `manage` to register it before asking for it");
}

// The texts the readers use, for readers of structured arguments built on top of them.
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);
// "invalid type: {what}, expected {expected}", describing a JSON value the way the page sent it.
std::string invalid_type_text(const Json& value, std::string_view expected);
std::string invalid_value_text(const Json& value, std::string_view expected);

}  // namespace host
