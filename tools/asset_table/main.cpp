// asset_table DIR OUT_DIR NAME FUNCTION
//
// Embeds every file under DIR as a brotli stream and writes, into OUT_DIR:
//   NAME.bin  the streams back to back,
//   NAME.cpp  the perfect-hash table over them, pulling NAME.bin in with the assembler's .incbin
//             (a multi-megabyte front end as a C++ array literal would cost the compiler minutes
//             and gigabytes; the assembler copies the file as it is),
//   NAME.hpp  the declaration `std::shared_ptr<const host::AssetTable> FUNCTION();`.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/asset_table/perfect_hash.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;  // "/assets/app.js"
  fs::path path;
  std::uint64_t size = 0;
  std::string brotli;
  std::string error;
};

bool is_identifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string extension_of(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The encoder's content hint; it only tunes the search, any mode gives a valid stream.
BrotliEncoderMode mode_for(const fs::path& path) {
  static const std::vector<std::string> text = {".html", ".js",  ".mjs", ".css",        ".json",
                                                ".svg",  ".txt", ".map", ".webmanifest"};
  static const std::vector<std::string> font = {".ttf", ".woff", ".woff2", ".otf"};
  const std::string ext = extension_of(path);
  if (std::find(text.begin(), text.end(), ext) != text.end()) return BROTLI_MODE_TEXT;
  if (std::find(font.begin(), font.end(), ext) != font.end()) return BROTLI_MODE_FONT;
  return BROTLI_MODE_GENERIC;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Quality 11 with the largest window that plain RFC 7932 decoders accept (16 MiB); the
// non-standard large-window mode would need a decoder flag. When compressing gains nothing the
// one-shot encoder emits uncompressed meta-blocks by itself.
void compress(File& file) {
  auto bytes = read_file(file.path);
  if (!bytes) {
    file.error = "cannot read " + file.path.string();
    return;
  }
  file.size = bytes->size();
  std::size_t out_size = BrotliEncoderMaxCompressedSize(bytes->size());
  if (out_size == 0) out_size = bytes->size() + 1024;  // the bound overflowed: huge input
  file.brotli.resize(out_size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, mode_for(file.path),
                             bytes->size(), reinterpret_cast<const std::uint8_t*>(bytes->data()),
                             &out_size, reinterpret_cast<std::uint8_t*>(file.brotli.data()))) {
    file.error = "brotli failed on " + file.path.string();
    return;
  }
  file.brotli.resize(out_size);
}

void compress_all(std::vector<File>& files) {
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::jthread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) compress(files[i]);
    });
  }
}

std::expected<std::vector<File>, std::string> list_files(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::unexpected("not a folder: " + dir.string());
  std::vector<File> files;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;  // folders, sockets, dangling links
    File file;
    file.key = "/" + fs::relative(it->path(), dir).generic_string();
    file.path = it->path();
    files.push_back(std::move(file));
  }
  if (ec) return std::unexpected("cannot list " + dir.string() + ": " + ec.message());
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  return files;
}

// A C++ string literal with every byte outside printable ASCII as a three-digit octal escape
// (octal escapes end after three digits, hex escapes would swallow a following digit).
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string asm_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

std::string header_text(const std::string& function) {
  return "#pragma once\n"
         "// Generated by tools/asset_table; do not edit.\n"
         "#include <memory>\n\n"
         "#include \"host/assets.hpp\"\n\n"
         "// The embedded files, looked up by their path key (\"/index.html\").\n"
         "std::shared_ptr<const host::AssetTable> " +
         function + "();\n";
}

std::string source_text(const std::string& name, const std::string& function,
                        const fs::path& blob_path, std::uint64_t blob_size,
                        const std::vector<File>& files, const asset_table::PerfectHash& hash,
                        const std::vector<std::uint64_t>& offsets) {
  const std::string symbol = "quorix_asset_blob_" + name;
  std::ostringstream s;
  s << "// Generated by tools/asset_table; do not edit.\n"
    << "#include \"" << name << ".hpp\"\n\n"
    << "#include \"tools/asset_table/table.hpp\"\n\n"
    << "asm(R\"blob(\n"
    << "  .pushsection .rodata." << symbol << ",\"a\",@progbits\n"
    << "  .balign 16\n"
    << "  .globl " << symbol << "\n"
    << "  .hidden " << symbol << "\n"
    << "  .type " << symbol << ", @object\n"
    << symbol << ":\n"
    << "  .incbin " << asm_literal(blob_path.string()) << "\n"
    << "  .byte 0\n"  // keeps the symbol a real object when the folder is empty
    << "  .size " << symbol << ", . - " << symbol << "\n"
    << "  .popsection\n"
    << ")blob\");\n\n"
    << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << symbol
    << "[];\n\n"
    << "namespace {\n\n";

  s << "constexpr asset_table::Displacement kDisplacements[] = {\n";
  for (const auto& d : hash.displacements) s << "    {" << d.d1 << ", " << d.d2 << "},\n";
  if (hash.displacements.empty()) s << "    {0, 0},\n";  // no empty arrays in C++
  s << "};\n\n";

  s << "constexpr asset_table::Entry kEntries[] = {\n";
  for (std::size_t i : hash.key_in_slot) {
    const File& f = files[i];
    s << "    {{" << cpp_literal(f.key) << ", " << f.key.size() << "}, " << offsets[i] << ", "
      << f.brotli.size() << ", " << f.size << "},\n";
  }
  if (files.empty()) s << "    {},\n";
  s << "};\n\n"
    << "}  // namespace\n\n"
    << "std::shared_ptr<const host::AssetTable> " << function << "() {\n"
    << "  static const std::shared_ptr<const host::AssetTable> table = asset_table::make_table({\n"
    << "      " << hash.hash_key << "ULL,\n"
    << "      std::span(kDisplacements, " << hash.displacements.size() << "),\n"
    << "      std::span(kEntries, " << files.size() << "),\n"
    << "      std::span(" << symbol << ", " << blob_size << "),\n"
    << "  });\n"
    << "  return table;\n"
    << "}\n";
  return s.str();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "asset_table: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: asset_table DIR OUT_DIR NAME FUNCTION");
  const fs::path dir = argv[1];
  const fs::path out_dir = argv[2];
  const std::string name = argv[3];
  const std::string function = argv[4];
  if (!is_identifier(name)) return fail("NAME must be a C identifier: " + name);
  if (!is_identifier(function)) return fail("FUNCTION must be a C++ identifier: " + function);

  auto files = list_files(dir);
  if (!files) return fail(files.error());
  compress_all(*files);
  for (const File& f : *files) {
    if (!f.error.empty()) return fail(f.error);
  }

  std::vector<std::string_view> keys;
  for (const File& f : *files) keys.push_back(f.key);
  auto hash = asset_table::build_perfect_hash(keys);
  if (!hash) return fail(hash.error());

  std::string blob;
  std::vector<std::uint64_t> offsets;
  std::uint64_t raw_total = 0;
  for (const File& f : *files) {
    offsets.push_back(blob.size());
    blob += f.brotli;
    raw_total += f.size;
  }

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  const fs::path blob_path = fs::absolute(out_dir / (name + ".bin"));
  if (!write_file(blob_path, blob) ||
      !write_file(out_dir / (name + ".hpp"), header_text(function)) ||
      !write_file(out_dir / (name + ".cpp"),
                  source_text(name, function, blob_path, blob.size(), *files, *hash, offsets))) {
    return fail("cannot write into " + out_dir.string());
  }
  std::printf("asset_table: %s: %zu files, %llu bytes, %zu compressed\n", name.c_str(),
              files->size(), static_cast<unsigned long long>(raw_total), blob.size());
  return 0;
}
