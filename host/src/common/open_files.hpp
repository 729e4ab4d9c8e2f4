#pragma once
// Files a page keeps open between fs commands, as resources of its window: a file opened for
// writing (fs open and create, then write and ftruncate), and a text file read line by line.
// Thread-safety: each object serialises its own calls; any thread.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "anchored_fs.hpp"
#include "host/resources.hpp"

namespace host {

class OpenFile final : public Resource {
 public:
  static constexpr std::string_view kKind = "file";
  OpenFile(anchored::Fd fd, std::string path, bool writable)
      : fd_(std::move(fd)), path_(std::move(path)), writable_(writable) {}
  std::string_view kind() const override { return kKind; }

  // At the file's position (or its end, when opened to append); gives the bytes written.
  std::expected<std::size_t, std::string> write(std::span<const std::uint8_t> bytes);
  std::expected<void, std::string> truncate(std::uint64_t length);

 private:
  std::expected<void, std::string> check_writable() const;
  std::mutex mutex_;
  anchored::Fd fd_;
  const std::string path_;
  const bool writable_;
};

class TextLines final : public Resource {
 public:
  static constexpr std::string_view kKind = "line reader";
  TextLines(anchored::Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  std::string_view kind() const override { return kKind; }

  // The next line without its "\n" (or "\r\n"); nullopt once the file is read to its end. The
  // file is read a block at a time, never whole.
  std::expected<std::optional<std::string>, std::string> next();

 private:
  std::mutex mutex_;
  anchored::Fd fd_;
  const std::string path_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // the front of buffer_ that holds no "\n"
  bool at_end_ = false;
};

}  // namespace host
