/*
 * Checks that concatenate_parts writes its parts into one output file in the order of the given
 * list, replacing whatever the output held. The first test sizes its parts around the copy buffer.
 * The second checks that each failure is reported as a step tag (CONCAT_CREATE, CONCAT_OPEN,
 * CONCAT_COPY or CONCAT_FLUSH), then the failing part's path where there is one, then the system's
 * error text. The local helpers make seeded random contents and write and read files byte for
 * byte.
 */
#include "core/mix/concat.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/support/files.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;
using quorix_test::TempDir;

// The generator is seeded, so each part's contents are the same on every run; each byte is the low
// 8 bits of one draw.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

void write_file(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps every byte as it is. The unnamed stream is closed at the end of the
  // statement, so the data is written before anything reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_text(const fs::path& path) {
  // A failed read is recorded as a non-fatal failure and yields "", so the comparisons that follow
  // still run.
  auto bytes = read_file_bytes(path);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

TEST(ConcatenateParts, AppendsPartsInListOrderAcrossBufferBoundaries) {
  TempDir dir;
  // Sizes around the 8192-byte buffer, an empty part, and one much larger than the buffer.
  const std::size_t sizes[] = {0, 1, 8191, 8192, 8193, 3, 100000, 5};
  std::vector<fs::path> parts;
  std::string expected;
  unsigned seed = 1;
  for (std::size_t size : sizes) {
    // Parts are named 1.part to 8.part by seed, so their names sort in creation order while the
    // list order is reversed.
    fs::path part = dir.path() / (std::to_string(seed) + ".part");
    std::string bytes = random_bytes(size, seed++);
    write_file(part, bytes);
    parts.push_back(part);
    expected += bytes;
  }
  std::reverse(parts.begin(), parts.end());  // the list's order counts, not the names
  std::string reversed;
  // The expected output is built by reading the parts in the reversed list order.
  for (const fs::path& p : parts) reversed += read_text(p);

  // The 300000 bytes exceed the parts' total of 124585, so if the output were not truncated, stale
  // bytes would remain after the parts.
  write_file(dir.path() / "mic.webm", std::string(300000, 'x'));  // truncated, not appended to
  ASSERT_TRUE(concatenate_parts(parts, dir.path() / "mic.webm"));
  EXPECT_EQ(read_text(dir.path() / "mic.webm"), reversed);
}

TEST(ConcatenateParts, ErrorsNameTheStepAndThePart) {
  TempDir dir;
  fs::path good = dir.path() / "1.part";
  write_file(good, "abc");
  fs::path missing = dir.path() / "2.part";
  fs::path folder_part = dir.path() / "3.part";
  // A folder can be opened, so its failure is reported at the copy step and not the open step.
  fs::create_directory(folder_part);
  fs::path big = dir.path() / "4.part";
  // 20000 bytes is more than two full 8192-byte buffers, so writing it fails while copying; the
  // 3-byte part fails only at the final flush.
  write_file(big, std::string(20000, 'b'));

  struct Case {
    const char* name;
    std::vector<fs::path> parts;
    fs::path out;
    std::string error;
  };
  const Case cases[] = {
      {"output folder missing",
       {good},
       dir.path() / "no" / "mic.webm",
       "CONCAT_CREATE: No such file or directory"},
      {"part missing",
       {good, missing},
       dir.path() / "mic.webm",
       "CONCAT_OPEN " + missing.string() + ": No such file or directory"},
      {"part unreadable",
       {good, folder_part},
       dir.path() / "mic.webm",
       "CONCAT_COPY " + folder_part.string() + ": Is a directory"},
      // /dev/full refuses every write: a large part fails while copying, a small one at the end.
      {"disk full while copying",
       {big},
       "/dev/full",
       "CONCAT_COPY " + big.string() + ": No space left on device"},
      {"disk full at the end", {good}, "/dev/full", "CONCAT_FLUSH: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has to fail, and the whole error text is compared.
    auto done = concatenate_parts(c.parts, c.out);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
  }
}

}  // namespace
}  // namespace core
