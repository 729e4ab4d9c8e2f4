// read_local_image_file against the real file system: extensions and MIME types, the checks
// before any read, the size limit, the image format of the content, links planted by another
// user, NUL bytes in the path, and the Base64 data URL.
#include "core/page_services/local_image.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "src/dispatch/dispatcher.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorix_test::TempDir;

// A file of `size` zero bytes, made without writing them.
void sized_file(const fs::path& path, std::uintmax_t size) {
  quorix_test::write_file(path, "");
  fs::resize_file(path, size);
}

const std::string kPng("\x89PNG\r\n\x1A\n", 8);

TEST(LocalImage, DataUrlsAndErrors) {
  TempDir dir;
  quorix_test::write_file(dir / "photo.PNG", kPng);
  quorix_test::write_file(dir / "photo.Jpeg", "\xFF\xD8\xFF");
  quorix_test::write_file(dir / "photo.heic", "x");
  quorix_test::write_file(dir / "Photo.HEIC", "x");
  quorix_test::write_file(dir / "README", "x");
  quorix_test::write_file(dir / ".png", "x");
  quorix_test::write_file(dir / "photo.", "x");
  quorix_test::write_file(dir / "a.b.svg", "<svg/>");
  fs::create_directory(dir / "pics.png");
  ::mkfifo((dir / "pipe.gif").c_str(), 0600);
  fs::create_symlink(dir / "photo.PNG", dir / "link.png");
  fs::create_symlink(dir / "gone.png", dir / "dangling.png");
  quorix_test::write_file(dir / "exact.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16));
  fs::resize_file(dir / "exact.webp", core::kLocalImageLimit);
  sized_file(dir / "over.tiff", core::kLocalImageLimit + 1);
  quorix_test::write_file(dir / "empty.gif", "");

  const std::string no_such_file =
      "stat failed: " + std::make_error_code(std::errc::no_such_file_or_directory).message();
  struct Case {
    std::string name;
    std::string expected;  // the data URL, or the error text
  };
  const Case cases[] = {
      {"photo.PNG", "data:image/png;base64,iVBORw0KGgo="},
      {"photo.Jpeg", "data:image/jpeg;base64,/9j/"},
      {"a.b.svg", "data:image/svg+xml;base64,PHN2Zy8+"},
      {"photo.heic", "unsupported image ext: heic"},
      {"missing.heic", "unsupported image ext: heic"},  // refused before the disk is asked
      {"Photo.HEIC", "unsupported image ext: HEIC"},
      {"README", "unsupported image ext: "},
      {".png", "unsupported image ext: "},
      {"photo.", "unsupported image ext: "},
      {"pics.png", "not a file"},
      {"pipe.gif", "not a file"},
      {"x.png", no_such_file},
      {"link.png", "data:image/png;base64,iVBORw0KGgo="},
      {"dangling.png", no_such_file},
      {"over.tiff", "file too large (>64MB)"},
      {"empty.gif", "data:image/gif;base64,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = core::read_local_image_data_url((dir / c.name).string());
    EXPECT_EQ(url ? *url : url.error(), c.expected);
  }

  // Exactly the limit is read: the WebP header, then zero bytes, which are Base64 "A"s.
  auto exact = core::read_local_image_data_url((dir / "exact.webp").string());
  ASSERT_TRUE(exact) << exact.error();
  const std::string prefix = "data:image/webp;base64,";
  ASSERT_EQ(exact->size(), prefix.size() + (core::kLocalImageLimit + 2) / 3 * 4);
  EXPECT_EQ(exact->compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(exact->substr(exact->size() - 4), "AA==");
}

// Only a file whose first bytes are the format its name claims leaves as an image: no text file
// or key goes out dressed as a picture.
TEST(LocalImage, TheContentMustBeTheImageFormatOfTheName) {
  TempDir dir;
  struct Case {
    std::string name, content;
    bool answered;
  };
  const Case cases[] = {
      {"a.png", kPng + "rest", true},
      {"a.jpg", "\xFF\xD8\xFF\xE0rest", true},
      {"a.gif", "GIF87a...", true},
      {"b.gif", "GIF89a...", true},
      {"a.bmp", "BM....", true},
      {"a.tif", std::string("II*\0rest", 8), true},
      {"b.tiff", std::string("MM\0*rest", 8), true},
      {"a.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {"b.svg",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n<svg xmlns=\"x\"/>",
       true},
      {"id_ed25519.png", "-----BEGIN OPENSSH PRIVATE KEY-----\n", false},
      {"passwd.png", "root:x:0:0:root:/root:/bin/bash\n", false},
      {"notes.svg", "my passwords: hunter2\n", false},
      {"html.svg", "<html><svg/></html>", false},
      {"svgfont.svg", "<svgfont/>", false},
      {"png.jpg", kPng, false},
      {"jpeg.png", "\xFF\xD8\xFF\xE0", false},
      {"riff.webp", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
      {"one.bmp", "B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quorix_test::write_file(dir / c.name, c.content);
    auto url = core::read_local_image_data_url((dir / c.name).string());
    if (c.answered) {
      EXPECT_TRUE(url) << url.error();
    } else {
      ASSERT_FALSE(url);
      EXPECT_TRUE(url.error().starts_with("not an image/")) << url.error();
      EXPECT_TRUE(url.error().ends_with(" file: its content is not that image format"))
          << url.error();
    }
  }
}

// A link that another user planted (in a shared folder) is not followed to the user's files;
// links of the user and of the system are.
TEST(LocalImage, LinksOfAnotherUserAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  TempDir dir;
  quorix_test::write_file(dir / "mine.png", kPng);
  fs::create_directory(dir / "shared");
  fs::create_symlink(dir / "mine.png", dir / "shared" / "planted.png");
  fs::create_symlink(dir.path(), dir / "shared" / "planted-dir");
  fs::create_symlink(dir / "mine.png", dir / "shared" / "own.png");
  for (const char* link : {"planted.png", "planted-dir"})
    ASSERT_EQ(::lchown((dir / "shared" / link).c_str(), 65534, 65534), 0);

  const std::pair<fs::path, fs::path> cases[] = {
      {dir / "shared" / "planted.png", dir / "shared" / "planted.png"},
      {dir / "shared" / "planted-dir" / "mine.png", dir / "shared" / "planted-dir"},
  };
  for (const auto& [path, link] : cases) {
    auto url = core::read_local_image_data_url(path.string());
    ASSERT_FALSE(url) << path;
    EXPECT_EQ(url.error(), "refused: the link " + link.string() + " belongs to another user");
  }
  EXPECT_TRUE(core::read_local_image_data_url((dir / "shared" / "own.png").string()));
}

TEST(LocalImage, CommandAnswersFromAWorkerThread) {
  TempDir dir;
  quorix_test::write_file(dir / "one.bmp", "BM");
  quorix_test::FakeApp app;
  quorix_test::Call call(app, "read_local_image_file",
                         host::Json{{"path", (dir / "one.bmp").string()}});
  ASSERT_TRUE(app::dispatch_command(call.message));
  ASSERT_EQ(call.future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto [answer, thread] = call.future.get();
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(std::get<host::Json>(answer), "data:image/bmp;base64,Qk0=");
}

}  // namespace
