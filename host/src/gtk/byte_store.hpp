#pragma once
// Raw-byte answers waiting for their page. Script messages cannot carry bytes, so an answer's
// bytes wait here under a one-time id until the page fetches them from the app scheme.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/command.hpp"

namespace host::gtk {

class ByteStore {
 public:
  // Keeps the bytes for the window's page and gives the id to fetch them by. Any thread.
  std::string put(std::string window_label, Bytes bytes);
  // The bytes, removed from the store: a second fetch of the same id finds nothing.
  std::optional<Bytes> take(std::string_view id);
  // Drops what a window's page did not fetch (the page went away).
  void drop_window(std::string_view window_label);
  // How many answers are waiting.
  std::size_t size();

 private:
  struct Entry {
    std::string window_label;
    Bytes bytes;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace host::gtk
