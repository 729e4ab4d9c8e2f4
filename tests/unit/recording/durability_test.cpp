// The order of the store's file-system calls: a killed writer cannot show a missing fsync (the
// kernel keeps what was written), so the calls are recorded through the seam and checked.
#include <gtest/gtest.h>

#include <cerrno>

#include "core/recording/parts.hpp"
#include "core/recording/store.hpp"
#include "tests/unit/support/expected.hpp"
#include "tests/unit/support/file_call_log.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorix_test::error_of;
using quorix_test::FileCallLog;
using quorix_test::read_file;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

class Durability : public ::testing::Test {
 protected:
  quorix_test::TempDir data_;
  FileCallLog log_{data_.path()};
  fs::path session() const { return data_.path() / "recordings" / "s"; }
  // The calls one store operation made.
  std::vector<std::string> calls_of(const std::function<void()>& operation) {
    log_.calls.clear();
    core::ScopedFileCalls scoped(log_);
    operation();
    return log_.calls;
  }
};

using Calls = std::vector<std::string>;

TEST_F(Durability, EveryWriteIsFlushedRenamedAndItsFolderChainFlushed) {
  const fs::path data = data_.path();
  auto chunk = [&](std::uint32_t seq, std::string_view text) {
    return [=] { ASSERT_TRUE(core::write_session_chunk(data, "s", seq, bytes(text))); };
  };
  auto meta = [&](std::uint64_t duration) {
    return [=] { ASSERT_TRUE(core::write_session_meta(data, "s", "n", duration, 1)); };
  };
  // The folders that hold the session and "recordings" are flushed on every write, also when
  // they exist: their creation may never have been made durable by a writer that was killed.
  const Calls chain{"fsync recordings", "fsync ."};
  auto then = [](Calls first, const Calls& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  const Calls part0{"write recordings/s/0.part.tmp-XXXXXX", "fsync recordings/s/0.part.tmp-XXXXXX",
                    "rename recordings/s/0.part.tmp-XXXXXX recordings/s/0.part",
                    "fsync recordings/s"};
  EXPECT_EQ(calls_of(chunk(0, "first")),
            then(then({"mkdir recordings", "mkdir recordings/s"}, chain), part0))
      << "first chunk";
  EXPECT_EQ(calls_of(chunk(0, "again")), then(chain, part0)) << "the same seq again";
  const Calls meta_calls{
      "write recordings/s/meta.json.tmp-XXXXXX", "fsync recordings/s/meta.json.tmp-XXXXXX",
      "rename recordings/s/meta.json.tmp-XXXXXX recordings/s/meta.json", "fsync recordings/s"};
  EXPECT_EQ(calls_of(meta(5)), then(chain, meta_calls)) << "metadata";
  EXPECT_EQ(read_file(session() / "0.part"), "again");

  // A session folder that exists but was never flushed into its parent is flushed before the
  // first answer that relies on it.
  fs::create_directory(data / "recordings" / "t");
  EXPECT_EQ(
      calls_of([&] { ASSERT_TRUE(core::write_session_chunk(data, "t", 3, bytes("x"))); }),
      then(chain,
           {"write recordings/t/3.part.tmp-XXXXXX", "fsync recordings/t/3.part.tmp-XXXXXX",
            "rename recordings/t/3.part.tmp-XXXXXX recordings/t/3.part", "fsync recordings/t"}));

  // A discard takes the session out of the listing by one durable rename before removing it.
  EXPECT_EQ(calls_of([&] { ASSERT_TRUE(core::discard_session(data, "s")); }),
            (Calls{"rename recordings/s recordings/.discarded-s-XXXXXX", "fsync recordings"}));
  EXPECT_EQ(core::list_sessions(data).size(), 1u);
}

TEST_F(Durability, AFailedStepLeavesTheOldContentAndNoTemporaryFile) {
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "s", 0, bytes("old")));
  ASSERT_TRUE(core::write_session_meta(data_.path(), "s", "old", 1, 1));
  const std::string old_meta = read_file(session() / "meta.json");
  struct Case {
    std::string call;
    std::string path;  // a pattern of the paths the call fails on
    std::string chunk_error;
    std::string meta_error;
  };
  const Case cases[] = {
      {"write", "\\.tmp-", "write_chunk: write failed: Input/output error",
       "write_meta: write failed: Input/output error"},
      {"fsync", "\\.tmp-", "write_chunk: write failed: Input/output error",
       "write_meta: write failed: Input/output error"},
      {"rename", "", "write_chunk: write failed: Invalid cross-device link",
       "write_meta: rename failed: Invalid cross-device link"},
      {"fsync", "recordings/s$", "write_chunk: write failed: Input/output error",
       "write_meta: rename failed: Input/output error"},
      {"fsync", "recordings$", "write_chunk: create_dir_all failed: Input/output error",
       "write_meta: create_dir_all failed: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + " of " + c.path);
    log_.fail = c.call;
    log_.fail_path = std::regex(c.path);
    std::string chunk_error, meta_error;
    {
      core::ScopedFileCalls scoped(log_);
      chunk_error = error_of(core::write_session_chunk(data_.path(), "s", 0, bytes("new")));
      meta_error = error_of(core::write_session_meta(data_.path(), "s", "new", 2, 2));
    }
    EXPECT_EQ(chunk_error, c.chunk_error);
    EXPECT_EQ(meta_error, c.meta_error);
    const bool replaced = c.call == "fsync" && c.path == "recordings/s$";
    EXPECT_EQ(read_file(session() / "0.part"), replaced ? "new" : "old");
    if (!replaced) {
      EXPECT_EQ(read_file(session() / "meta.json"), old_meta);
    }
    auto names = core::list_dir_names(session());
    std::ranges::sort(*names);
    EXPECT_EQ(*names, (std::vector<std::string>{"0.part", "meta.json"}));
    log_.fail.clear();
    ASSERT_TRUE(core::write_session_chunk(data_.path(), "s", 0, bytes("old")));
    ASSERT_TRUE(core::write_session_meta(data_.path(), "s", "old", 1, 1));
  }
}

}  // namespace
