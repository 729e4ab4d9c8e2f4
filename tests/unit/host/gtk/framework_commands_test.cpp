// The framework's command groups as a whole: every granted key has a command or answers why Linux
// has none; how an installation is recognised; which images are read.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <set>

#include "config/capability.hpp"
#include "host/src/common/bundle_type.hpp"
#include "host/src/common/plugin_router.hpp"
#include "host/src/gtk/image.hpp"
#include "host/src/gtk/image_header.hpp"
#include "host/src/gtk/plugin_groups.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using host::gtk::Image;

// The key of every command row is collected first. A granted key with no row must get one of the
// two explanatory answers from missing_command_text; any other answer is listed as a failure.
TEST(FrameworkCommands, EveryGrantedKeyRunsOrSaysWhyLinuxHasNone) {
  host::Capability capability = *config::build_capability();
  std::set<std::string_view> rows;
  for (host::PluginGroup group : host::gtk::plugin_groups())
    for (const host::PluginCommand& row : group) rows.insert(row.key);
  std::vector<std::string> without_row;
  for (const auto& [key, grants] : capability.grants) {
    if (rows.contains(key)) continue;
    std::string answer = host::missing_command_text(key);
    // Only the tray, the macOS-only menu calls and the scope names of the fs default set.
    bool explained = answer.find("not available on Linux: ") != std::string::npos ||
                     answer.find("plug-in has no command named scope-") != std::string::npos;
    if (!explained) without_row.push_back(answer);
  }
  EXPECT_EQ(without_row, std::vector<std::string>{});
  // The grant count is pinned, so adding or dropping a grant in the capability means changing this
  // number.
  EXPECT_EQ(capability.grants.size(), 139u);
  // Rows are only for granted keys: anything else would be unreachable.
  for (std::string_view key : rows) EXPECT_TRUE(capability.grants.contains(key)) << key;
}

// "deb" needs a dpkg line that names exactly this package as one of its owners, for exactly this
// path. A longer name, another path or a diversion line give no answer. A non-empty APPIMAGE gives
// "appimage", while an empty one counts as none, even when the dpkg text lacks its final newline.
TEST(FrameworkCommands, BundleTypeNamesHowTheExecutableWasInstalled) {
  struct Case {
    const char* what;
    const char* exe;
    const char* package;
    const char* dpkg_search;  // what dpkg-query --search printed for exe
    std::optional<std::string_view> appimage;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"installed by the package", "/usr/bin/quorix-desktop", "quorix-desktop",
       "quorix-desktop: /usr/bin/quorix-desktop\n", std::nullopt, "deb"},
      {"one of several owners", "/usr/bin/quorix-desktop", "quorix-desktop",
       "other, quorix-desktop: /usr/bin/quorix-desktop\n", std::nullopt, "deb"},
      {"a build tree: dpkg knows no owner", "/work/build/release/quorix-desktop", "quorix-desktop",
       "", std::nullopt, std::nullopt},
      {"an owner of another path", "/usr/local/bin/quorix-desktop", "quorix-desktop",
       "quorix-desktop: /usr/bin/quorix-desktop\n", std::nullopt, std::nullopt},
      {"a name that only begins like the package", "/usr/bin/quorix-desktop", "quorix-desktop",
       "quorix-desktop-old: /usr/bin/quorix-desktop\n", std::nullopt, std::nullopt},
      {"another package owns it", "/usr/bin/quorix-desktop", "quorix-desktop",
       "other: /usr/bin/quorix-desktop\n", std::nullopt, std::nullopt},
      {"a diversion is no owner", "/usr/bin/quorix-desktop", "quorix-desktop",
       "diversion by quorix-desktop from: /usr/bin/quorix-desktop\n", std::nullopt, std::nullopt},
      {"inside an AppImage", "/tmp/.mount_x/usr/bin/quorix-desktop", "quorix-desktop", "",
       "/home/u/Quorix.AppImage", "appimage"},
      {"an empty APPIMAGE", "/usr/bin/quorix-desktop", "quorix-desktop",
       "quorix-desktop: /usr/bin/quorix-desktop", "", "deb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::bundle_type(c.exe, c.package, c.dpkg_search, c.appimage), c.expected) << c.what;
}

// The bytes of a 3 x 2 picture saved by gdk-pixbuf in the format.
std::vector<std::uint8_t> encoded(const char* format, int width = 3, int height = 2) {
  // The picture is RGB with alpha at 8 bits a channel. gdk_pixbuf_fill reads 0x11223344 as red,
  // green, blue and alpha, so each pixel decodes to 11 22 33 44.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x11223344);
  gchar* buffer = nullptr;
  gsize size = 0;
  bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
  g_object_unref(pixbuf);
  std::vector<std::uint8_t> bytes;
  // When saving fails the vector stays empty, which the image test checks before decoding.
  if (saved) bytes.assign(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// This is the standard CRC-32 used by PNG: reflected, with polynomial 0xedb88320, starting from
// all ones and inverted at the end. 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(FrameworkCommands, ImagesAreReadFromPngJpegAndIcoOnly) {
  std::vector<std::uint8_t> png = encoded("png");
  // The first 30 bytes end inside the IHDR chunk's CRC, so even the header is incomplete.
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 30);
  // A PNG header that claims a picture of 100000 x 100000 pixels.
  std::vector<std::uint8_t> huge = png;
  // IHDR holds the width and height as four big-endian bytes at offsets 16 and 20; 00 01 86 a0 is
  // 100000.
  for (int i = 0; i < 2; ++i) {
    huge[16 + 4 * i] = 0x00;
    huge[17 + 4 * i] = 0x01;
    huge[18 + 4 * i] = 0x86;
    huge[19 + 4 * i] = 0xa0;
  }
  // The CRC starts after the 4-byte length at offset 12 and covers the type and the 13 data bytes.
  // It is written big-endian at offset 29, right after them, so the chunk stays well-formed and
  // only the size is wrong.
  std::uint32_t crc = crc32(huge.data() + 12, 17);  // the IHDR chunk's type and data
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* refusal;  // nullptr: a 3 x 2 image
  };
  const Case cases[] = {
      {"PNG", png, nullptr},
      {"JPEG", encoded("jpeg"), nullptr},
      {"ICO", encoded("ico"), nullptr},
      {"BMP", encoded("bmp"), "not a PNG, JPEG or ICO image"},
      {"text", {'h', 'i'}, "not a PNG, JPEG or ICO image"},
      {"empty", {}, "not a PNG, JPEG or ICO image"},
      {"a cut PNG", truncated, "the png image cannot be read"},
      {"a PNG claiming a huge size", huge, "claims 100000 x 100000 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This catches encoded() returning nothing for a case that expects an image.
    ASSERT_FALSE(c.bytes.empty() && c.refusal == nullptr);
    auto image = Image::decode(c.bytes);
    if (c.refusal != nullptr) {
      ASSERT_FALSE(image);
      EXPECT_NE(image.error().find(c.refusal), std::string::npos) << image.error();
      continue;
    }
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ((*image)->width(), 3);
    EXPECT_EQ((*image)->height(), 2);
    ASSERT_EQ((*image)->rgba().size(), 24u);
    if (std::string_view(c.what) != "JPEG") {  // JPEG keeps no alpha and shifts colours a little
      EXPECT_EQ(std::vector<std::uint8_t>((*image)->rgba().begin(), (*image)->rgba().begin() + 4),
                (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    }
  }
}

// The offset of the JPEG's frame header (SOF0) marker.
std::size_t frame_header(const std::vector<std::uint8_t>& jpeg) {
  // The search starts at 2, past the start-of-image marker, so 0 can serve as "not found".
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) return i;
  return 0;
}

TEST(FrameworkCommands, ImageHeadersTellTheSizeBeforeAnyDecoder) {
  using host::gtk::ClaimedSize;
  std::vector<std::uint8_t> jpeg = encoded("jpeg");
  std::size_t sof = frame_header(jpeg);
  ASSERT_NE(sof, 0u);
  std::vector<std::uint8_t> huge_jpeg = jpeg;
  // After the SOF0 marker come a 2-byte length and a 1-byte precision, then the height at +5 and
  // the width at +7, each as two big-endian bytes; ea 60 is 60000.
  for (std::size_t at : {sof + 5, sof + 7}) {  // height, then width: 60000 each
    huge_jpeg[at] = 0xea;
    huge_jpeg[at + 1] = 0x60;
  }
  std::vector<std::uint8_t> cut_jpeg(jpeg.begin(), jpeg.begin() + static_cast<long>(sof));
  std::vector<std::uint8_t> ico = encoded("ico", 40, 30);
  // An icon whose bitmap claims 70000 pixels a side while the list says 40.
  std::vector<std::uint8_t> lying_ico = ico;
  // The first directory entry's image offset sits at byte 18, after the 6-byte header and 12 bytes
  // into the entry; only its low two bytes are read.
  std::size_t bitmap = lying_ico[18] | lying_ico[19] << 8;
  // The bitmap header holds the width at +4 and the height at +8, little-endian; 70 11 01 is
  // 0x11170. The expected height is half of that because an icon bitmap's height counts both its
  // image and its mask.
  for (std::size_t at : {bitmap + 4, bitmap + 8}) {
    lying_ico[at] = 0x70;
    lying_ico[at + 1] = 0x11;
    lying_ico[at + 2] = 0x01;
  }
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<ClaimedSize> size;
  };
  const Case cases[] = {
      {"PNG", encoded("png", 7, 5), ClaimedSize{7, 5}},
      {"JPEG", jpeg, ClaimedSize{3, 2}},
      {"JPEG claiming 60000 a side", huge_jpeg, ClaimedSize{60000, 60000}},
      {"JPEG cut before its frame header", cut_jpeg, std::nullopt},
      {"ICO", ico, ClaimedSize{40, 30}},
      {"ICO whose bitmap claims more", lying_ico, ClaimedSize{0x11170, 0x11170 / 2}},
      {"ICO with no icons", {0, 0, 1, 0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    // claimed_size is given the format that image_format finds in the bytes.
    std::string_view format = host::gtk::image_format(c.bytes);
    EXPECT_EQ(host::gtk::claimed_size(format, c.bytes), c.size) << c.what;
  }
  // A claim too large is refused without decoding.
  EXPECT_NE(Image::decode(huge_jpeg).error().find("claims 60000 x 60000 pixels"),
            std::string::npos);
  EXPECT_NE(Image::decode(lying_ico).error().find("claims"), std::string::npos);
}

TEST(FrameworkCommands, RgbaImagesMustMatchTheirSize) {
  // from_rgba needs exactly width x height x 4 bytes and refuses a zero dimension. 20000 x 20000
  // is refused as too large, not for its empty bytes, so the size limit is checked ahead of the
  // byte count.
  EXPECT_TRUE(Image::from_rgba(host::Bytes(2 * 3 * 4, 7), 2, 3));
  EXPECT_NE(Image::from_rgba(host::Bytes(23, 7), 2, 3).error().find("needs 24 bytes, not 23"),
            std::string::npos);
  EXPECT_NE(Image::from_rgba({}, 0, 3).error().find("has no pixels"), std::string::npos);
  EXPECT_NE(Image::from_rgba({}, 20000, 20000).error().find("larger than"), std::string::npos);
}

}  // namespace
