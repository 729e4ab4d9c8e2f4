#pragma once
// Registered application state: one value per type, created once, alive until the process ends.
// Thread-safety: register before the application is built; lookups may come from any thread.
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "host/fatal.hpp"

namespace host {

std::string demangled_type_name(const std::type_info& type);

class StateRegistry {
 public:
  // Builds the value in place (registered values are locks around their content, so not movable).
  // Registering a type twice is a fatal stop.
  template <class T, class... Args>
  void manage(Args&&... args) {
    auto [it, inserted] = values_.try_emplace(typeid(T), nullptr);
    if (!inserted)
      fatal("state for type `" + demangled_type_name(typeid(T)) + "` is already managed");
    it->second = std::make_shared<T>(std::forward<Args>(args)...);
  }

  // Registers a value made elsewhere under type T, which may be an interface the value
  // implements (a platform backend behind the interface its users declare). Registering a type
  // twice, or nothing, is a fatal stop.
  template <class T>
  void provide(std::shared_ptr<T> value) {
    if (!value) fatal("state for type `" + demangled_type_name(typeid(T)) + "` is empty");
    auto [it, inserted] = values_.try_emplace(typeid(T), nullptr);
    if (!inserted)
      fatal("state for type `" + demangled_type_name(typeid(T)) + "` is already managed");
    it->second = std::move(value);
  }

  // The value, or nullptr when the type was never registered (commands reject in that case).
  template <class T>
  T* try_get() const noexcept {
    auto it = values_.find(typeid(T));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The value; a type that was never registered is a fatal stop naming the type.
  template <class T>
  T& get() const {
    if (T* value = try_get<T>()) return *value;
    fatal("state not managed for field `" + demangled_type_name(typeid(T)) +
          "`; asked for before it was registered");
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace host
