// read_local_image_file against the real file system: extensions and MIME types, the checks
// before any read, the size limit, and the Base64 data URL.
#include "core/page_services/local_image.hpp"

#include <gtest/gtest.h>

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

TEST(LocalImage, DataUrlsAndErrors) {
  TempDir dir;
  quorix_test::write_file(dir / "photo.PNG", "\x89PNG");
  quorix_test::write_file(dir / "photo.Jpeg", "jpg");
  quorix_test::write_file(dir / "photo.heic", "x");
  quorix_test::write_file(dir / "Photo.HEIC", "x");
  quorix_test::write_file(dir / "README", "x");
  quorix_test::write_file(dir / ".png", "x");
  quorix_test::write_file(dir / "photo.", "x");
  quorix_test::write_file(dir / "a.b.svg", "<svg/>");
  fs::create_directory(dir / "pics.png");
  fs::create_symlink(dir / "photo.PNG", dir / "link.png");
  fs::create_symlink(dir / "gone.png", dir / "dangling.png");
  sized_file(dir / "exact.webp", core::kLocalImageLimit);
  sized_file(dir / "over.tiff", core::kLocalImageLimit + 1);
  quorix_test::write_file(dir / "empty.gif", "");
  quorix_test::write_file(dir / "one.bmp", "A");

  const std::string no_such_file =
      "stat failed: " + std::make_error_code(std::errc::no_such_file_or_directory).message();
  struct Case {
    std::string name;
    std::string expected;  // the data URL, or the error text
  };
  const Case cases[] = {
      {"photo.PNG", "data:image/png;base64,iVBORw=="},
      {"photo.Jpeg", "data:image/jpeg;base64,anBn"},
      {"a.b.svg", "data:image/svg+xml;base64,PHN2Zy8+"},
      {"photo.heic", "unsupported image ext: heic"},
      {"missing.heic", "unsupported image ext: heic"},  // refused before the disk is asked
      {"Photo.HEIC", "unsupported image ext: HEIC"},
      {"README", "unsupported image ext: "},
      {".png", "unsupported image ext: "},
      {"photo.", "unsupported image ext: "},
      {"pics.png", "not a file"},
      {"x.png", no_such_file},
      {"link.png", "data:image/png;base64,iVBORw=="},
      {"dangling.png", no_such_file},
      {"over.tiff", "file too large (>64MB)"},
      {"empty.gif", "data:image/gif;base64,"},
      {"one.bmp", "data:image/bmp;base64,QQ=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = core::read_local_image_data_url((dir / c.name).string());
    EXPECT_EQ(url ? *url : url.error(), c.expected);
  }

  // Exactly the limit is read: 64 MiB of zero bytes are that many Base64 "A"s.
  auto exact = core::read_local_image_data_url((dir / "exact.webp").string());
  ASSERT_TRUE(exact) << exact.error();
  const std::string prefix = "data:image/webp;base64,";
  ASSERT_EQ(exact->size(), prefix.size() + (core::kLocalImageLimit + 2) / 3 * 4);
  EXPECT_EQ(exact->compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(exact->substr(exact->size() - 4), "AA==");
}

TEST(LocalImage, CommandAnswersFromAWorkerThread) {
  TempDir dir;
  quorix_test::write_file(dir / "one.bmp", "A");
  quorix_test::FakeApp app;
  quorix_test::Call call(app, "read_local_image_file",
                         host::Json{{"path", (dir / "one.bmp").string()}});
  ASSERT_TRUE(app::dispatch_command(call.message));
  ASSERT_EQ(call.future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto [answer, thread] = call.future.get();
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(std::get<host::Json>(answer), "data:image/bmp;base64,QQ==");
}

}  // namespace
