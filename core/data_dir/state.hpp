#pragma once
// Registered state of the data directory: the directory in use and a pending migration's outcome.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace core {

// The data directory in use; "." until the setup hook sets it.
struct EffectiveDataDir {
  std::mutex mutex;
  std::filesystem::path path{"."};
};

// The outcome ("success" or "failed") of a migration that was pending at start; taken once.
struct MigrateResult {
  std::mutex mutex;
  std::optional<std::string> outcome;
};

}  // namespace core
