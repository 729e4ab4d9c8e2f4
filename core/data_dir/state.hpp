#pragma once
// Registered state of the data directory: the directory in use and a pending migration's outcome.
// Any thread.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace core {

// The data directory in use; "." until the setup hook sets it.
class EffectiveDataDir {
 public:
  std::filesystem::path path() const;
  void set(std::filesystem::path path);

 private:
  mutable std::mutex mutex_;
  std::filesystem::path path_{"."};
};

// The outcome ("success" or "failed") of a migration that was pending at start; taken once.
class MigrateResult {
 public:
  void set(std::string outcome);
  // The outcome, leaving none behind.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> outcome_;
};

}  // namespace core
