// Which files the page may have opened with the desktop's default application: only regular,
// non-program files inside the data folder's attachments and recordings, whatever links or ".."
// the path holds; and the command's refusals before anything is started.
#include "src/commands/attachment_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorix_test::TempDir;

// Program bytes that are written under a text name; the explicit length of 20 keeps the embedded
// zero bytes, which the const char* constructor alone would cut off at the first one.
const std::string kElf(
    "\x7F"
    "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x3E\x00",
    20);

// One path to try and the answer openable_attachment must give for it.
struct Case {
  const char* what;
  std::string path;   // relative to the temporary folder, or absolute as it stands
  const char* error;  // a piece of the error text; nullptr when the file may be opened
};

// The data folder holds attachments and recordings beside a database, and a sibling folder
// "elsewhere" lies outside it; links cross between the two in both directions, so the cases show
// that the check goes by where a path really ends up, not by its text.
TEST(AttachmentFile, OnlyPlainFilesOfTheDataFolder) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data / "attachments" / "n1");
  fs::create_directories(data / "recordings" / "s1");
  fs::create_directories(dir / "elsewhere");
  quorix_test::write_file(data / "attachments" / "n1" / "notes.txt", "hello\n");
  quorix_test::write_file(data / "attachments" / "n1" / "talk.pdf", "%PDF-1.4\n");
  quorix_test::write_file(data / "recordings" / "s1" / "chunk-0.webm", "\x1A\x45\xDF\xA3");
  quorix_test::write_file(data / "notes.db", "SQLite format 3");
  quorix_test::write_file(dir / "elsewhere" / "secret.txt", "secret");
  // Here "tool" gets the owner execute bit and is refused for that bit ("marked as a program"),
  // while run.sh has the same kind of first line without the bit and is refused for its content.
  quorix_test::write_file(data / "attachments" / "n1" / "tool", "#!/bin/sh\necho hi\n");
  fs::permissions(data / "attachments" / "n1" / "tool", fs::perms::owner_exec,
                  fs::perm_options::add);
  quorix_test::write_file(data / "attachments" / "n1" / "run.sh", "#!/bin/sh\nrm -rf ~\n");
  quorix_test::write_file(data / "attachments" / "n1" / "start.desktop",
                          "[Desktop Entry]\nType=Application\nExec=sh -c 'echo pwned'\n");
  // Its last extension is .desktop, so it is refused as a program even though ".txt" appears
  // earlier in the name.
  quorix_test::write_file(data / "attachments" / "n1" / "readme.txt.desktop", "[Desktop Entry]\n");
  quorix_test::write_file(data / "attachments" / "n1" / "photo.txt", kElf);
  quorix_test::write_file(data / "attachments" / "n1" / "app.py", "#!/usr/bin/python3\nprint(1)\n");
  // The link sits inside attachments but leads out, so it is refused; the link made next lies
  // outside but leads to notes.txt and is accepted.
  fs::create_symlink(dir / "elsewhere" / "secret.txt",
                     data / "attachments" / "n1" / "link-out.txt");
  fs::create_symlink(data / "attachments" / "n1" / "notes.txt", dir / "elsewhere" / "link-in.txt");
  // Through this folder link, dir-link/secret.txt reads as if it were under attachments while the
  // file is really in elsewhere.
  fs::create_symlink(dir / "elsewhere", data / "attachments" / "dir-link");

  // A ".." in the path is refused even when it leads back inside ("up and back in"), so the check
  // rejects the text before it resolves where the path leads.
  const Case cases[] = {
      {"an attachment", "data/attachments/n1/notes.txt", nullptr},
      {"another type", "data/attachments/n1/talk.pdf", nullptr},
      {"a recording chunk", "data/recordings/s1/chunk-0.webm", nullptr},
      {"a link from outside to an attachment", "elsewhere/link-in.txt", nullptr},
      {"a file outside", "elsewhere/secret.txt", "is not an attachment or recording"},
      {"the database beside the folders", "data/notes.db", "is not an attachment or recording"},
      {"a link out of the folder", "data/attachments/n1/link-out.txt", "is not an attachment"},
      {"a folder link out", "data/attachments/dir-link/secret.txt", "is not an attachment"},
      {"up and back in", "data/attachments/n1/../n1/notes.txt", "goes up with \"..\""},
      {"up and out", "data/attachments/../../elsewhere/secret.txt", "goes up with \"..\""},
      {"missing", "data/attachments/n1/gone.txt", "does not exist"},
      {"below a file", "data/attachments/n1/notes.txt/x", "does not exist"},
      {"a folder", "data/attachments/n1", "not a file"},
      {"the attachments folder itself", "data/attachments", "is not an attachment"},
      {"the execute bit", "data/attachments/n1/tool", "marked as a program"},
      {"a shell script", "data/attachments/n1/run.sh", "is a program, script or launcher"},
      {"a python script", "data/attachments/n1/app.py", "is a program, script or launcher"},
      {"a .desktop launcher", "data/attachments/n1/start.desktop",
       "is a program, script or launcher"},
      {"a launcher named like text", "data/attachments/n1/readme.txt.desktop", "is a program"},
      {"a program named like text", "data/attachments/n1/photo.txt", "is a program"},
      {"relative", "data/attachments/n1/notes.txt#relative", "not an absolute path"},
      {"empty", "#", "not an absolute path"},
  };
  // SCOPED_TRACE labels any failure with the case's description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each path is first made absolute under the temporary folder; the two markers below then
    // replace that.
    std::string path = (dir / c.path).string();
    // The marker "#relative" is 9 characters, so "data/attachments/n1/notes.txt#relative" becomes
    // the relative text "data/attachments/n1/notes.txt"; "#" alone becomes the empty string.
    if (c.path.ends_with("#relative")) path = c.path.substr(0, c.path.size() - 9);
    if (c.path == "#") path.clear();
    auto result = app::openable_attachment(data, path);
    if (c.error == nullptr) {
      ASSERT_TRUE(result.has_value()) << result.error();
      // The returned path may differ from the text given (for the link from outside it can be the
      // target), so equivalent compares the files instead of the strings.
      EXPECT_TRUE(fs::equivalent(*result, dir / c.path));
    } else {
      // Only a piece of the message is matched, so the wording around it may change.
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    }
  }
}

// The data folder is a parameter of the check, so the same file can be accepted or refused
// depending on which folder is current.
TEST(AttachmentFile, FollowsTheDataFolderWhereverItIs) {
  TempDir dir;
  fs::create_directories(dir / "old" / "attachments");
  fs::create_directories(dir / "new" / "attachments");
  quorix_test::write_file(dir / "old" / "attachments" / "a.txt", "a");
  quorix_test::write_file(dir / "new" / "attachments" / "a.txt", "a");
  // After a move, the old folder's files are no longer the user's attachments.
  EXPECT_FALSE(
      app::openable_attachment(dir / "new", (dir / "old" / "attachments" / "a.txt").string()));
  EXPECT_TRUE(
      app::openable_attachment(dir / "new", (dir / "new" / "attachments" / "a.txt").string()));
  // A data folder reached through a link holds its files all the same.
  fs::create_symlink(dir / "new", dir / "via-link");
  EXPECT_TRUE(
      app::openable_attachment(dir / "via-link", (dir / "new" / "attachments" / "a.txt").string()));
  // Either side may go through the link: both are compared by their resolved location.
  EXPECT_TRUE(
      app::openable_attachment(dir / "new", (dir / "via-link" / "attachments" / "a.txt").string()));
}

// Each case must be refused by the command itself, through its answer, before any application is
// started.
TEST(AttachmentFile, CommandRefusesBeforeStartingAnything) {
  TempDir dir;
  quorix_test::FakeApp app;
  // The command takes the data folder from the app's EffectiveDataDir state, so it has to be set
  // before the call.
  app.state().get<core::EffectiveDataDir>().set(dir.path());
  fs::create_directories(dir / "attachments");
  quorix_test::write_file(dir / "attachments" / "a.txt", "a");
  const std::string inside = (dir / "attachments" / "a.txt").string();

  struct CommandCase {
    const char* what;
    const char* window;
    host::Json args;
    const char* error;
  };
  // "mainx" is refused like the meeting window, so the window label is matched whole and not by
  // its prefix; for "main" and "popout-1" the expected errors concern the argument instead.
  const CommandCase cases[] = {
      {"a meeting mini-window", "meeting-1", host::Json::object({{"path", inside}}),
       "may not open attachments"},
      {"a window of another name", "mainx", host::Json::object({{"path", inside}}),
       "may not open attachments"},
      {"no path", "main", host::Json::object({}), "invalid args `path`"},
      {"a number", "main", host::Json::object({{"path", 7}}), "invalid args `path`"},
      {"a NUL byte", "popout-1",
       host::Json::object({{"path", inside + std::string(1, '\0') + "x"}}), "invalid args `path`"},
      {"outside", "popout-1", host::Json::object({{"path", "/etc/passwd"}}),
       "is not an attachment"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    quorix_test::Call call(app, "open_attachment_file", c.args);
    call.message.window_label = c.window;
    app::run_open_attachment_file(call.message);
    const std::string error = quorix_test::rejection_of(call.answer());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
