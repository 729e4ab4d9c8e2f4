/*
 * Holds raw-byte answers under random one-time ids until they are fetched. put stores an answer
 * under a fresh id, take hands it out once, drop_window discards what a window left behind, and
 * size counts what is waiting. Every method takes mutex_ for the whole map access, so they may be
 * called from any thread.
 */
#include "byte_store.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cstdint>

namespace host::gtk {
namespace {

// Ids are unguessable, so a page cannot take bytes meant for another request.
std::string random_id() {
  // Two 64-bit words give 128 bits, printed as 32 hexadecimal digits.
  std::array<std::uint64_t, 2> words{};
  std::size_t filled = 0;
  auto* out = reinterpret_cast<unsigned char*>(words.data());
  while (filled < sizeof words) {
    ssize_t got = getrandom(out + filled, sizeof words - filled, 0);
    // getrandom may fill only part of the buffer or fail; a short read continues from where it
    // stopped, and a failed call is simply tried again.
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  return fmt::format("{:016x}{:016x}", words[0], words[1]);
}

}  // namespace

std::string ByteStore::put(std::string window_label, Bytes bytes) {
  // The id is made before the lock is taken, so the random read never holds the mutex.
  std::string id = random_id();
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(id, Entry{std::move(window_label), std::move(bytes)});
  return id;
}

std::optional<Bytes> ByteStore::take(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  // The bytes are moved out before the entry is erased, so a later take of the same id finds
  // nothing.
  Bytes bytes = std::move(it->second.bytes);
  entries_.erase(it);
  return bytes;
}

void ByteStore::drop_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_,
                [&](const auto& entry) { return entry.second.window_label == window_label; });
}

std::size_t ByteStore::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace host::gtk
