// The small page services of the shipped executable: the clipboard's HTML as another program
// offers it, the title of window "main" as the X server sees it, and a local image as a data URL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/shipped_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using host::Json;

// Another program owning the clipboard with one flavour, until the owner is destroyed.
class ClipboardOwner {
 public:
  // Writes the bytes to a file in dir, then forks a child that execs xclip to offer that file as
  // the clipboard selection under the given type. With -quiet, xclip stays in the foreground, so
  // pid_ remains the process that owns the selection and the destructor's kill ends that
  // ownership. If exec fails, the child exits with 127 and nothing owns the clipboard.
  ClipboardOwner(const quorix_test::TempDir& dir, const std::string& type,
                 const std::string& bytes) {
    const auto file = dir / "clipboard.bin";
    quorix_test::write_file(file, bytes);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::freopen("/dev/null", "w", stderr);
      ::execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-t", type.c_str(), "-i",
               file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Only this fixed wait lets xclip take the selection before the test reads it; a slower start
    // would make the read see no owner or the previous one.
    std::this_thread::sleep_for(500ms);  // owns the selection, and the shell has heard of it
  }
  // Kills and reaps the child so the next case starts with no owner, then waits 200 ms more before
  // another xclip is started.
  ~ClipboardOwner() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::this_thread::sleep_for(200ms);
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

 private:
  pid_t pid_ = -1;
};

// Wraps the bridge call so a rejection comes back as {err: text} and a result as {ok: value}, both
// plain data that EXPECT_EQ can compare. args.dump() yields a JSON literal, which is also a valid
// JavaScript expression.
std::string invoke_script(const std::string& command, const Json& args) {
  return "window.__QUORIX_IPC__.invoke('" + command + "', " + args.dump() +
         ").then((v) => ({ ok: v }), (e) => ({ err: String(e) }))";
}

// Returns xprop's whole output line, trailing newline included, which the title checks compare
// verbatim.
std::string window_name(const std::string& window) {
  return e2e::run_output("xprop -id " + window + " _NET_WM_NAME");
}

TEST(ShippedPageServices, ClipboardTitleAndImage) {
  e2e::ensure_private_display();  // a clipboard no other test's windows touch
  quorix_test::TempDir home;
  // The inspector port is 39800 plus the pid modulo 150, so it falls between 39800 and 39949.
  e2e::ShippedApp app(home.path(), 39800 + ::getpid() % 150);
  const std::string window = app.wait_for_window("Quorix");
  ASSERT_FALSE(window.empty()) << app.output();

  {
    const auto start = std::chrono::steady_clock::now();
    // With no owner, the command resolves with an empty string rather than rejecting.
    EXPECT_EQ(app.evaluate(invoke_script("read_clipboard_html", Json::object())),
              Json({{"ok", ""}}))
        << "nothing on the clipboard";
    // The time is only printed, not asserted.
    std::cout << "empty clipboard answered within "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count()
              << " ms (inspector round trip included)\n";
  }

  struct Case {
    const char* what;
    std::string type;
    std::string bytes;
    std::string html;
  };
  // Traced answers: a text/plain-only offer gives ""; trailing line feeds are cut while the inner
  // CRLF stays; a charset parameter still counts as HTML; bytes starting FF FE come back as UTF-8
  // "<p>é</p>" with the newline cut. The ""s literal keeps the embedded NUL bytes a C string would
  // stop at.
  const Case cases[] = {
      {"plain text only", "text/plain", "just text\n", ""},
      {"HTML ending in line feeds", "text/html", "<b>Plan</b>\r\n<i>x</i>\n\n\n",
       "<b>Plan</b>\r\n<i>x</i>"},
      {"HTML with a charset", "text/html;charset=utf-8", "<i>计划</i>\n", "<i>计划</i>"},
      {"UTF-16 HTML", "text/html", "\xFF\xFE<\0p\0>\0\xE9\0<\0/\0p\0>\0\n\0"s, "<p>é</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scoped to one iteration, so its destructor releases the selection before the next case.
    ClipboardOwner owner(home, c.type, c.bytes);
    EXPECT_EQ(app.evaluate(invoke_script("read_clipboard_html", Json::object())),
              Json({{"ok", c.html}}));
  }

  // A non-empty title is shown as "title — Quorix" (U+2014), and an empty one as just "Quorix".
  EXPECT_EQ(app.evaluate(invoke_script("set_window_title", {{"title", "Plan"}})),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(window_name(window), "_NET_WM_NAME(UTF8_STRING) = \"Plan \u2014 Quorix\"\n");
  EXPECT_EQ(app.evaluate(invoke_script("set_window_title", {{"title", ""}})),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(window_name(window), "_NET_WM_NAME(UTF8_STRING) = \"Quorix\"\n");

  // Eight bytes encode to eleven base64 characters plus one "=" pad, as in the expected URL.
  quorix_test::write_file(home / "one.png", "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(
      app.evaluate(invoke_script("read_local_image_file", {{"path", (home / "one.png").string()}})),
      Json({{"ok", "data:image/png;base64,iVBORw0KGgo="}}));
  // one.heic is never written, yet the answer names the extension, so the extension is refused
  // before any read could fail.
  EXPECT_EQ(app.evaluate(
                invoke_script("read_local_image_file", {{"path", (home / "one.heic").string()}})),
            Json({{"err", "unsupported image ext: heic"}}));
}

}  // namespace
