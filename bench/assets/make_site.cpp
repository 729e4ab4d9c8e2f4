// make_site OUT_DIR STAMP
//
// Writes a front end shaped like the product's (519 files: hashed script chunks with .gz/.br
// siblings, style sheets, tour slides in 20 locales, formula fonts, pictures, icons) with a
// main bundle of about 10 MB. Scripts are varied text so that brotli works about as hard as on
// a real bundle; pictures, fonts and siblings are noise, as incompressible as the real ones.
// Output is the same on every run (fixed seed).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One generator drives every name, size and byte below, so the output depends on the order of
// calls as well as the seed: adding or moving a single rng() call changes every file written after
// it.
std::mt19937_64 rng(0x51f15eedULL);

// Modulo over the generator's full 64 bits; every caller here passes a non-zero n.
std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng() % n); }

// Low 32 bits as exactly eight lowercase hex digits, zero-padded; the buffer holds the eight
// digits plus the terminator.
std::string hex8() {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08llx", static_cast<unsigned long long>(rng() & 0xffffffffULL));
  return buf;
}

// Each byte is the low byte of its own generator draw, so the result does not compress.
std::string noise(std::size_t size) {
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

const std::vector<std::string> kWords = {
    "note",   "editor", "render", "state",  "props",   "index",   "value",  "handler", "meeting",
    "record", "server", "api",    "token",  "session", "options", "result", "error",   "content",
    "block",  "cursor", "select", "range",  "node",    "parent",  "child",  "update",  "dispatch",
    "store",  "cache",  "fetch",  "queue",  "event",   "listen",  "toggle", "layout",  "width",
    "height", "offset", "format", "locale", "title",   "attach",  "upload", "sync",    "calendar"};

// One word, with even odds a second word capitalised and appended (note + Editor gives
// noteEditor), and in one call out of four a number below 100 after that.
std::string ident() {
  std::string s = kWords[pick(kWords.size())];
  if (rng() % 2) {
    std::string w = kWords[pick(kWords.size())];
    // ASCII shift to upper case, which relies on every entry of kWords starting with a lowercase
    // letter.
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    s += w;
  }
  if (rng() % 4 == 0) s += std::to_string(pick(100));
  return s;
}

// Minified-looking statements with varied names, numbers and strings.
std::string script(std::size_t size) {
  // The loop stops only once size is reached, so the text overshoots by up to one statement; the
  // extra 256 reserved bytes cover that.
  std::string out;
  out.reserve(size + 256);
  while (out.size() < size) {
    switch (pick(7)) {
      case 0:
        out += "function " + ident() + "(" + ident() + "," + ident() + "){return " + ident() + "." +
               ident() + "(" + std::to_string(pick(100000)) + ")}";
        break;
      case 1:
        out += "const " + ident() + "=" + ident() + "?.[\"" + ident() + "\"]??" +
               std::to_string(pick(1000)) + ";";
        break;
      case 2:
        out += "if(" + ident() + "&&" + ident() + ".length>" + std::to_string(pick(64)) + "){" +
               ident() + ".push({" + ident() + ":" + ident() + "," + ident() + ":\"" + hex8() +
               "\"})}";
        break;
      case 3:
        out += "export const " + ident() + "=async(" + ident() + ")=>{await " + ident() +
               "(`/api/" + ident() + "/${" + ident() + "}`)};";
        break;
      case 4:
        out += "class " + ident() + " extends " + ident() + "{constructor(){super();this." +
               ident() + "=new Map}}";
        break;
      case 5:
        out += "/*" + ident() + " " + ident() + " " + ident() + "*/";
        break;
      default:
        out += ident() + ".addEventListener(\"" + ident() + "\",e=>{e.preventDefault();" + ident() +
               "(e." + ident() + ")});";
    }
    // A line break after about one statement in six.
    if (pick(6) == 0) out += '\n';
  }
  return out;
}

// Each rule takes four hex digits as a class suffix and six as a colour.
std::string style(std::size_t size) {
  std::string out;
  while (out.size() < size) {
    out += "." + ident() + "-" + hex8().substr(0, 4) +
           "{display:flex;margin:" + std::to_string(pick(32)) + "px;color:#" + hex8().substr(0, 6) +
           "}\n";
  }
  return out;
}

// Keys start with "/", which substr(1) drops so the path stays under root; count goes up on every
// call.
struct Writer {
  fs::path root;
  int count = 0;
  void operator()(const std::string& key, const std::string& bytes) {
    const fs::path path = root / key.substr(1);
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    ++count;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_site OUT_DIR STAMP\n");
    return 1;
  }
  // Clears earlier output, so files from a previous run cannot remain alongside the new ones.
  fs::remove_all(argv[1]);
  Writer write{argv[1]};

  // 89 scripts: the main bundle, 87 chunks, the service worker; the 67 largest get siblings.
  std::vector<std::pair<std::string, std::size_t>> scripts = {
      {"/assets/index-" + hex8() + ".js", 10'700'000}};
  const std::vector<std::string> chunk_names = {
      "Editor",  "Calendar", "MeetingRecorder", "Settings", "vendor", "katex",
      "mermaid", "Mail",     "TaskBoard",       "core",     "Attach", "FeatureTour"};
  for (int i = 0; i < 87; ++i) {
    scripts.push_back({"/assets/" + chunk_names[pick(chunk_names.size())] + "-" + hex8() + ".js",
                       i < 67 ? 20'000 + pick(200'000) : 500 + pick(4'000)});
  }
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    write(scripts[i].first, script(scripts[i].second));
    // Here i counts the main bundle as 0, so siblings go to it and to the first 66 chunks.
    if (i < 67) {
      // Siblings are noise of a quarter and a fifth of the plain size: the 10,700,000-byte bundle
      // gets 2,675,000 and 2,140,000 bytes.
      write(scripts[i].first + ".gz", noise(scripts[i].second / 4));
      write(scripts[i].first + ".br", noise(scripts[i].second / 5));
    }
  }
  write("/sw.js", script(3'000));

  for (int i = 0; i < 4; ++i) {
    const std::string key = "/assets/index-" + hex8() + ".css";
    // Three large sheets of 40,000 to 139,999 bytes, each with siblings, and one of 2,000 bytes
    // without.
    const std::size_t size = i < 3 ? 40'000 + pick(100'000) : 2'000;
    write(key, style(size));
    if (i < 3) {
      write(key + ".gz", noise(size / 5));
      write(key + ".br", noise(size / 6));
    }
  }
  write("/index.html",
        "<!doctype html><html lang=\"zh-CN\"><body><div id=\"root\"></div></body></html>");
  write("/share.html", "<!doctype html><html><body>share</body></html>");

  const char* locales[] = {"ar", "cs", "da", "de",    "en",    "es", "fil", "fr", "it",    "ja",
                           "ko", "ms", "nl", "pt-br", "pt-pt", "ru", "sv",  "vi", "zh-cn", "zh-tw"};
  // JSON written by hand: 20 locales times 10 slides gives 200 entries and 200 pictures.
  std::string manifest = "[";
  for (const char* locale : locales) {
    for (int n = 1; n <= 10; ++n) {
      // "NN.jpg" is seven characters plus the terminator.
      char file[8];
      std::snprintf(file, sizeof file, "%02d.jpg", n);
      const std::string rel = std::string(locale) + "/" + file;
      write("/feature-tour/4.0/" + rel, noise(20'000 + pick(40'000)));
      // A comma goes before every entry but the first, which is found by the manifest still
      // holding only "["; bytes and sha256 (four hex8 draws, 32 digits) are random and do not
      // describe the pictures.
      manifest += std::string(manifest.size() > 1 ? "," : "") + "{\"file\":\"" + rel +
                  "\",\"title\":\"" + ident() + "\",\"bytes\":" + std::to_string(pick(60'000)) +
                  ",\"sha256\":\"" + hex8() + hex8() + hex8() + hex8() + "\"}";
    }
  }
  manifest += "]";
  write("/feature-tour/4.0/manifest.json", manifest);
  write("/feature-tour/4.0/manifest.json.gz", noise(manifest.size() / 4));
  write("/feature-tour/4.0/manifest.json.br", noise(manifest.size() / 5));

  const char* faces[] = {
      "Main-Regular",     "Main-Bold",          "Main-Italic",     "Math-Italic",
      "AMS-Regular",      "Caligraphic-Bold",   "Fraktur-Regular", "SansSerif-Bold",
      "Script-Regular",   "Size1-Regular",      "Size2-Regular",   "Size3-Regular",
      "Size4-Regular",    "Typewriter-Regular", "Main-BoldItalic", "Math-BoldItalic",
      "SansSerif-Italic", "SansSerif-Regular",  "Fraktur-Bold",    "Caligraphic-Regular"};
  // Each of the 20 faces gets .ttf and .woff; .woff2 only the first 19, 59 font files in all.
  for (int i = 0; i < 20; ++i) {
    const std::string stem = std::string("/assets/KaTeX_") + faces[i] + "-" + hex8();
    write(stem + ".ttf", noise(10'000 + pick(50'000)));
    write(stem + ".woff", noise(8'000 + pick(30'000)));
    if (i < 19) write(stem + ".woff2", noise(6'000 + pick(25'000)));
  }
  for (int i = 0; i < 15; ++i)
    write("/assets/bg-" + hex8() + ".webp", noise(30'000 + pick(90'000)));
  for (const char* icon : {"/icon-16.png", "/icon-32.png", "/icon-192.png", "/icon-512.png",
                           "/apple-touch-icon.png", "/favicon.ico"}) {
    write(icon, noise(500 + pick(30'000)));
  }
  write("/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"></svg>");

  // With the counts above this is 519: 222 scripts and siblings, sw.js, 10 style files, 2 pages,
  // 203 tour files, 59 fonts, 15 backgrounds, 7 icons.
  std::printf("make_site: %d files\n", write.count);
  // STAMP receives the same count followed by a newline.
  std::ofstream(argv[2]) << write.count << "\n";
  return 0;
}
