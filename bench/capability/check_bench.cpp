// The permission check prepared at start (one hash lookup, then the grants' window patterns)
// against the baseline of scanning the resolved table for the key on every call, over the 139
// granted keys and as many keys that are not granted, from granted and refused windows.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "config/capability.hpp"
#include "host/src/common/permissions.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kOrigin = "quorix://localhost";

struct Call {
  std::string key;
  std::string window;
};

// What the check would cost without preparation: walk the table until the key is found, then
// answer exactly as the prepared check does (texts of refusals included).
std::expected<host::Granted, std::string> scan_check(
    const std::vector<std::pair<std::string, const std::vector<host::Grant>*>>& table,
    const Call& call) {
  for (const auto& [key, grants] : table) {
    if (key != call.key) continue;
    for (const host::Grant& grant : *grants) {
      if (std::ranges::any_of(grant.windows,
                              [&](const host::Glob& g) { return g.matches(call.window); }))
        return host::Granted{};
    }
    return std::unexpected(fmt::format(
        "{} not allowed on window \"{}\": no grant names this window", call.key, call.window));
  }
  return std::unexpected(
      fmt::format("{} not allowed: the command is not granted to any window", call.key));
}

volatile std::size_t sink = 0;

template <class F>
double nanoseconds_per_call(const std::vector<Call>& calls, int rounds, F&& check) {
  std::size_t passed = 0;
  auto start = Clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const Call& call : calls) passed += check(call) ? 1 : 0;
  auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  sink = sink + passed;  // keeps the loop from being optimised away
  return elapsed / static_cast<double>(calls.size() * static_cast<std::size_t>(rounds));
}

}  // namespace

int main() {
  auto capability = config::build_capability();
  if (!capability) return 1;
  host::PermissionCheck check(*capability, kOrigin);
  std::vector<std::pair<std::string, const std::vector<host::Grant>*>> table;
  for (const auto& [key, grants] : capability->grants) table.emplace_back(key, &grants);

  // What pages send: granted keys from granted windows; and, apart, what is refused.
  std::vector<Call> granted, refused;
  for (const auto& [key, grants] : table) {
    for (const char* window : {"main", "popout-3f9a1c2b-7d", "meeting-42"})
      granted.push_back({key, window});
    refused.push_back({key, "settings"});
    refused.push_back({key + "_x", "main"});
  }
  std::shuffle(granted.begin(), granted.end(), std::mt19937_64(7));
  std::shuffle(refused.begin(), refused.end(), std::mt19937_64(7));

  const int rounds = 300;
  auto measure = [&](const char* what, const std::vector<Call>& calls) {
    auto scanned = [&](const Call& c) { return scan_check(table, c).has_value(); };
    auto prepared = [&](const Call& c) {
      return check.check(c.key, {c.window, kOrigin}).has_value();
    };
    // Warm both, then measure each twice in alternation and keep the better run.
    nanoseconds_per_call(calls, 5, scanned);
    nanoseconds_per_call(calls, 5, prepared);
    double scan_ns = 1e18, prepared_ns = 1e18;
    for (int i = 0; i < 2; ++i) {
      scan_ns = std::min(scan_ns, nanoseconds_per_call(calls, rounds, scanned));
      prepared_ns = std::min(prepared_ns, nanoseconds_per_call(calls, rounds, prepared));
    }
    std::printf("%s: %zu calls, %d rounds\n", what, calls.size(), rounds);
    std::printf("  scan of the table per call (baseline): %8.1f ns per call\n", scan_ns);
    std::printf("  lookup prepared at start:              %8.1f ns per call\n", prepared_ns);
    std::printf("  ratio baseline / prepared:             %8.2f\n", scan_ns / prepared_ns);
  };
  std::printf("permission check, %zu granted keys\n", table.size());
  measure("granted calls", granted);
  measure("refused calls (window without grant, key not granted)", refused);
  return 0;
}
