/*
 * Each accessor holds the object's mutex, so a path or outcome is copied or swapped as a whole;
 * take hands the outcome to one caller only, and a second take sees nullopt.
 */
#include "core/data_dir/state.hpp"

#include <utility>

namespace core {

std::filesystem::path EffectiveDataDir::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void EffectiveDataDir::set(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

void MigrateResult::set(std::string outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = std::move(outcome);
}

std::optional<std::string> MigrateResult::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(outcome_, std::nullopt);
}

}  // namespace core
