// The generated table against the folder it was made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assets_empty.hpp"
#include "assets_fixture.hpp"
#include "frontend_assets.hpp"

namespace fs = std::filesystem;

namespace {

// A path that cannot be opened reads as an empty string, not an error, so a missing file shows up
// as a content mismatch.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rebuilds each key as the generator does, a slash plus the relative path in generic form:
// FIXTURE_DIR/deep/a/b/x becomes "/deep/a/b/x". Both the stored size and the decompressed bytes
// must match the file on disk.
TEST(GeneratedTable, EveryFileAnswersItsExactBytes) {
  const auto table = assets_fixture();
  int files = 0;
  for (const auto& item : fs::recursive_directory_iterator(FIXTURE_DIR)) {
    // Only regular files count, matching the generator's walk, so folders do not raise the total
    // of eight.
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + fs::relative(item.path(), FIXTURE_DIR).generic_string();
    SCOPED_TRACE(key);
    const auto asset = table->find(key);
    ASSERT_TRUE(asset.has_value());
    const std::string expected = read_file(item.path());
    EXPECT_EQ(asset->size, expected.size());
    const auto bytes = host::decompress_asset(*asset);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, expected);
  }
  // The walk must have seen the nested, dot-prefixed, empty and non-ASCII names.
  EXPECT_EQ(files, 8);
  // Literal lookups prove that spaces, non-ASCII bytes and leading dots reach the keys unchanged.
  EXPECT_TRUE(table->find("/deep/a/b/说明 文件.txt").has_value());
  EXPECT_TRUE(table->find("/.well-known/security.txt").has_value());
  EXPECT_TRUE(table->find("/.hidden").has_value());
}

TEST(GeneratedTable, EmptyFileIsAnEmptyAsset) {
  const auto asset = assets_fixture()->find("/assets/empty.txt");
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(asset->size, 0u);
  EXPECT_EQ(host::decompress_asset(*asset), std::string());
}

TEST(GeneratedTable, IncompressibleFileIsStoredNotInflated) {
  const auto asset = assets_fixture()->find("/assets/noise-9e8d7c6b.webp");
  ASSERT_TRUE(asset.has_value());
  // Asserted first so the bound below is measured against a known 6000-byte input.
  ASSERT_EQ(asset->size, 6000u);
  // Uncompressed meta-blocks cost a few header bytes, not a compressed stream's overhead.
  EXPECT_LE(asset->brotli.size(), asset->size + 8);
}

TEST(GeneratedTable, OnlyExactKeysAnswer) {
  const auto table = assets_fixture();
  // Twelve bytes: the key plus a trailing NUL, which a C-string comparison would accept but a
  // length-aware one must reject.
  const std::string with_nul("/index.html\0", 12);
  for (const std::string& key :
       {std::string(""), std::string("/"), std::string("index.html"), std::string("/INDEX.HTML"),
        std::string("/Index.html"), std::string("/index.htm"), std::string("/index.html/"),
        std::string("/index.html?x=1"), std::string("//index.html"), std::string("/./index.html"),
        std::string("/assets"), std::string("/assets/"), std::string("/assets/index-3f9a1c2b.j"),
        std::string("/assets/index-3f9a1c2b.jsx"), std::string("/deep/a/b"),
        std::string("/fixture/index.html"), std::string("/empty.txt"), with_nul}) {
    EXPECT_FALSE(table->find(key).has_value()) << "key \"" << key << "\"";
  }
}

TEST(GeneratedTable, SameTableOnEveryCall) {
  // The generated function keeps its table in a function-local static, so every call returns the
  // same object.
  EXPECT_EQ(assets_fixture().get(), assets_fixture().get());
}

TEST(GeneratedTable, EmptyFolderGivesATableWithoutEntries) {
  const auto table = assets_empty();
  // The generated arrays hold one placeholder element each, but the spans are built with length
  // zero, so find takes its empty-table exit.
  ASSERT_NE(table, nullptr);
  for (const char* key : {"", "/", "/index.html"}) EXPECT_FALSE(table->find(key).has_value());
}

// The product's table: the window opens "index.html" from it.
TEST(FrontendTable, ServesIndexHtmlAsInTheSourceTree) {
  const auto asset = frontend_assets()->find("/index.html");
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(host::decompress_asset(*asset),
            read_file(fs::path(QUORIX_SOURCE_DIR) / "frontend" / "index.html"));
}

}  // namespace
