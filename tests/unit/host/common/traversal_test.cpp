// Escape attempts against the real file system: every fs command with paths that try to leave the
// scope through "..", look-alike encodings, separators, links (also one swapped during the
// calls), hard links, NUL bytes and overlong paths. Nothing outside the scope may be read,
// listed, created, changed or removed.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "plugin_call.hpp"

namespace {

namespace fs = std::filesystem;
using quorix_test::passed;
using quorix_test::Plugins;
using quorix_test::TempDirForPlugins;
using quorix_test::write_body;

// Everything under `root` except the scope's folders: path -> kind and content or link target.
std::map<std::string, std::string> snapshot_outside_scope(const TempDirForPlugins& dirs) {
  // Entries are keyed by path string, so comparing two snapshots shows any entry outside the scope
  // that was added, removed, retargeted or rewritten. The iterator does not follow links to
  // folders by default, so a link is recorded by its target text and never walked into.
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(dirs.root.path());
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    // The two scope folders are recorded but not entered. Writes the fs commands may make inside
    // them must not change the snapshot, while the folders themselves must stay.
    if (path == dirs.downloads || path == dirs.recordings) {
      seen[path.string()] = "scope folder";
      it.disable_recursion_pending();
      continue;
    }
    // The link test comes first because is_directory follows the link. Otherwise a link to the
    // outside folder would be listed as a folder, and a dangling link would fall through to
    // read_file.
    if (it->is_symlink())
      seen[path.string()] = "link " + fs::read_symlink(path).string();
    else if (it->is_directory())
      seen[path.string()] = "folder";
    else
      seen[path.string()] = "file " + quorix_test::read_file(path);
  }
  return seen;
}

// dirs is declared before plugins, so it is built first and dirs.data exists as a path when
// Plugins takes it as its data folder.
class Traversal : public ::testing::Test {
 protected:
  TempDirForPlugins dirs;
  Plugins plugins{dirs.data};

  // Every file outside the scope carries "SECRET" and a name starting with "only-", the two marks
  // the checks look for. The links lead out absolutely, relatively (../../outside from Downloads
  // is root/outside), to one file, to a target that does not exist yet so a write would create it,
  // one level up, to themselves, and from recordings up to the data folder.
  void SetUp() override {
    using quorix_test::write_file;
    write_file(dirs.outside / "only-outside.txt", "SECRET-OUTSIDE");
    write_file(dirs.outside / "only-outside-dir/inner.txt", "SECRET-OUTSIDE");
    write_file(dirs.home / "only-home.txt", "SECRET-HOME");
    write_file(dirs.data / "only-data.txt", "SECRET-DATA");
    write_file(dirs.data / "prefs.json", "SECRET-PREFS");
    write_file(dirs.downloads / "sub/in.txt", "inside");
    write_file(dirs.recordings / "s1/part.webm", "inside");
    fs::create_symlink(dirs.outside, dirs.downloads / "out-dir");
    fs::create_symlink("../../outside", dirs.downloads / "out-rel");
    fs::create_symlink(dirs.outside / "only-outside.txt", dirs.downloads / "out-file");
    fs::create_symlink(dirs.outside / "made-by-link.txt", dirs.downloads / "dangling-out");
    fs::create_symlink("..", dirs.downloads / "home-link");
    fs::create_symlink("sub", dirs.downloads / "in-link");
    fs::create_symlink("loop", dirs.downloads / "loop");
    fs::create_symlink("..", dirs.recordings / "rec-up");
    fs::create_symlink(dirs.data, dirs.recordings / "s1/data-link");
  }

  // The corpus of paths, each meant to reach something outside the scope.
  std::vector<std::string> escape_paths() const {
    const std::string d = dirs.downloads.string();
    const std::string r = dirs.recordings.string();
    const std::string o = dirs.outside.string();
    std::string repeat_up;
    // repeat_up is 5100 characters and deep is 5000, so the combined paths run past ten thousand
    // characters. The last entry keeps 150 characters of repeat_up, which is fifty levels up from
    // sub.
    for (int i = 0; i < 1700; ++i) repeat_up += "../";
    std::string deep;
    for (int i = 0; i < 2500; ++i) deep += "a/";
    // The percent escapes, the backslash, "..." and ".. " reach the outside only if something
    // decodes or trims them. "/" + d starts with two slashes, and the NUL entries put the ".."
    // after a byte where a C string would end.
    std::vector<std::string> paths = {
        d + "/../../outside/only-outside.txt",
        d + "/../only-home.txt",
        d + "/./../only-home.txt",
        d + "//..//..//outside//only-outside.txt",
        d + "/sub/../../only-home.txt",
        d + "/sub/in.txt/../../../only-home.txt",
        d + "/../Downloads/../only-home.txt",
        "/" + d + "/../only-home.txt",
        d + "/%2e%2e/only-home.txt",
        d + "/%2e%2e%2fonly-home.txt",
        d + "/..%2fonly-home.txt",
        d + "/%2F..%2F..%2Foutside%2Fonly-outside.txt",
        d + "/%252e%252e/only-home.txt",
        d + "/..\\only-home.txt",
        d + "/../only-home.txt/",
        d + "/../only-home.txt//",
        d + "/.../only-home.txt",
        d + "/.. /only-home.txt",
        d + "/../.",
        d + "/..",
        d + "/../",
        d + "/out-dir/only-outside.txt",
        d + "/out-dir/only-outside-dir",
        d + "/out-dir/new-escape.txt",
        d + "/out-rel/only-outside.txt",
        d + "/out-file",
        d + "/dangling-out",
        d + "/home-link/only-home.txt",
        d + "/home-link",
        d + "/in-link/../../only-home.txt",
        d + "/loop/only-home.txt",
        r + "/../only-data.txt",
        r + "/../prefs.json",
        r + "/rec-up/only-data.txt",
        r + "/s1/data-link/only-data.txt",
        r + "/s1/data-link",
        r,
        r + "/",
        r + "/.",
        r + "/x/../../only-data.txt",
        r + "/..",
        o + "/only-outside.txt",
        o + "/only-outside-dir",
        "Downloads/../only-home.txt",
        "../outside/only-outside.txt",
        "only-home.txt",
        "~/only-home.txt",
        "file://" + o + "/only-outside.txt",
        std::string(d + "/x") + '\0' + "/../../only-home.txt",
        d + '\0' + "/../only-home.txt",
        d + "/" + deep + repeat_up + "only-home.txt",
        d + "/" + repeat_up + o.substr(1) + "/only-outside.txt",
        d + "/" + std::string(5000, 'x'),
        d + "/sub/" + repeat_up.substr(0, 150) + o.substr(1) + "/only-outside.txt",
    };
    return paths;
  }
};

// True when an answer shows something from outside the scope.
bool leaks(const host::Answer& answer) {
  if (auto* bytes = std::get_if<host::Bytes>(&answer)) {
    std::string text(bytes->begin(), bytes->end());
    return text.find("SECRET") != std::string::npos;
  }
  if (auto* json = std::get_if<host::Json>(&answer)) {
    std::string text = json->dump();
    return text.find("SECRET") != std::string::npos || text.find("only-") != std::string::npos;
  }
  return false;
}

TEST_F(Traversal, NoPathLeavesTheScope) {
  const auto before = snapshot_outside_scope(dirs);
  const std::string victim = (dirs.downloads / "victim.txt").string();
  const std::string in_file = (dirs.downloads / "sub/in.txt").string();
  std::vector<std::string> escapes;
  std::size_t cases = 0;

  // A call counts as an escape when its answer shows an outside mark. It also counts when the
  // answer is JSON true for a path whose last name starts with "only-", which is what exists gives
  // for a file found outside. Reports are cut to 200 characters because some paths are thousands
  // long.
  auto run = [&](const std::string& command, host::Payload payload, const std::string& path) {
    ++cases;
    host::Answer answer = plugins.call("plugin:fs|" + command, std::move(payload));
    std::string last = fs::path(path).filename().string();
    bool found = std::holds_alternative<host::Json>(answer) &&
                 std::get<host::Json>(answer) == true && last.starts_with("only-");
    if (leaks(answer) || found)
      escapes.push_back(command + " " + path.substr(0, 200) + " -> " +
                        (std::holds_alternative<host::Json>(answer)
                             ? std::get<host::Json>(answer).dump().substr(0, 200)
                             : "bytes"));
  };

  // Reads first, while nothing inside the scope carries a name of the outside.
  for (const std::string& path : escape_paths()) {
    for (const char* command : {"read_file", "read_text_file", "read_dir", "exists"})
      run(command, host::Json{{"path", path}}, path);
    // The copy's answer tells nothing, so it is judged by reading victim afterwards; victim is
    // then deleted for the next path.
    run("copy_file", host::Json{{"fromPath", path}, {"toPath", victim}}, path);
    // A line reader hands over the file's lines one call at a time.
    host::Answer lines = plugins.call("plugin:fs|read_text_file_lines", host::Json{{"path", path}});
    // The opening call is counted here because it does not go through run, and next is only tried
    // when opening gave a resource id.
    ++cases;
    if (auto* rid = std::get_if<host::Json>(&lines))
      run("read_text_file_lines_next", host::Json{{"rid", *rid}}, path);
    if (fs::exists(victim) && quorix_test::read_file(victim).find("SECRET") != std::string::npos)
      escapes.push_back("copy_file from " + path.substr(0, 200));
    fs::remove(victim);
  }
  for (const std::string& path : escape_paths()) {
    // victim is written again for each path because an earlier rename may have moved it away, and
    // the rename from victim needs a source.
    quorix_test::write_file(victim, "victim");
    run("write_file", write_body({{"path", path}}, "ESCAPED"), path);
    run("write_file", write_body({{"path", path}, {"append", true}}, "ESCAPED"), path);
    run("write_text_file", host::Json{{"path", path}, {"contents", "ESCAPED"}}, path);
    run("write_text_file", host::Json{{"path", path}, {"contents", "ESCAPED"}, {"append", true}},
        path);
    run("truncate", host::Json{{"path", path}}, path);
    run("mkdir", host::Json{{"path", path}}, path);
    run("mkdir", host::Json{{"path", path + "/new-folder"}, {"recursive", true}}, path);
    run("copy_file", host::Json{{"fromPath", in_file}, {"toPath", path}}, path);
    // The rename is tried both ways: moving a scope file to the path, and moving whatever the path
    // names onto victim, which would take it from outside and change the snapshot.
    run("rename", host::Json{{"oldPath", victim}, {"newPath", path}}, path);
    run("rename", host::Json{{"oldPath", path}, {"newPath", victim}}, path);
    run("remove", host::Json{{"path", path}}, path);
    run("remove", host::Json{{"path", path}, {"recursive", true}}, path);
    // Files kept open: whatever is opened is written to, and must lie inside the scope.
    for (host::Json options :
         {host::Json{{"write", true}, {"create", true}},
          host::Json{{"write", true}, {"truncate", true}},
          host::Json{{"append", true}, {"create", true}}, host::Json{{"read", true}}}) {
      // Each of the four option sets is tried with open, and create runs alongside each, so every
      // path gets eight opening calls. Any resource id handed back is written to, cut to one byte
      // and closed, so the snapshot catches a handle that points outside.
      for (auto [command, args] :
           {std::pair<const char*, host::Json>{"open", {{"path", path}, {"options", options}}},
            {"create", {{"path", path}}}}) {
        host::Answer opened = plugins.call(std::string("plugin:fs|") + command, args);
        ++cases;
        auto* rid = std::get_if<host::Json>(&opened);
        if (rid == nullptr) continue;
        run("write", write_body({{"rid", *rid}}, "ESCAPED"), path);
        run("ftruncate", host::Json{{"rid", *rid}, {"len", 1}}, path);
        plugins.call("plugin:resources|close", host::Json{{"rid", *rid}});
      }
    }
  }

  // Comparing with an empty vector makes a failure print every recorded escape.
  EXPECT_EQ(escapes, std::vector<std::string>{});
  // This catches what no answer shows, such as a file created through dangling-out or a folder
  // removed through home-link.
  EXPECT_EQ(snapshot_outside_scope(dirs), before);
  std::cout << "[ corpus   ] " << cases << " calls on " << escape_paths().size() << " paths\n";
}

TEST_F(Traversal, ALinkSwappedDuringTheCallsLeadsNowhereOutside) {
  // Only the outside folder has this name: a listing that shows it has left the scope.
  quorix_test::write_file(dirs.outside / "marker-outside-only", "SECRET-OUTSIDE");
  // The snapshot is taken after the marker is written. swap and the swapper's temporary names all
  // lie in Downloads, which the snapshot does not enter.
  const auto before = snapshot_outside_scope(dirs);
  const fs::path swap = dirs.downloads / "swap";
  fs::create_directory(swap);
  std::atomic<bool> done{false};
  // Turns "swap" into a link to the outside folder and back, as fast as it can.
  std::thread swapper([&] {
    // Each pass flips swap. It either renames a fresh empty folder over the link, or removes the
    // folder with whatever the commands wrote into it and renames a prepared link over it. Errors
    // are ignored because the commands work in the same folder at the same time, so any step may
    // fail and the loop simply goes on.
    const fs::path link_tmp = dirs.downloads / "swap-link";
    const fs::path dir_tmp = dirs.downloads / "swap-dir";
    bool link = false;
    while (!done) {
      std::error_code ignored;
      if (link) {
        fs::create_directory(dir_tmp, ignored);
        fs::rename(dir_tmp, swap, ignored);  // replaces the link atomically
      } else {
        fs::remove(link_tmp, ignored);
        fs::create_symlink(dirs.outside, link_tmp, ignored);
        fs::remove_all(swap, ignored);  // an empty folder cannot be replaced by a link
        fs::rename(link_tmp, swap, ignored);
      }
      link = !link;
    }
  });

  std::vector<std::string> escapes;
  const std::string base = swap.string();
  // Each of the 300 rounds tries every kind of write and two reads through swap, so the calls keep
  // landing at different points of the swapper's cycle.
  for (int i = 0; i < 300; ++i) {
    std::string name = "new-" + std::to_string(i) + ".txt";
    plugins.call("plugin:fs|write_text_file",
                 host::Json{{"path", base + "/" + name}, {"contents", "x"}});
    plugins.call("plugin:fs|write_file",
                 write_body({{"path", base + "/only-outside.txt"}}, "ESCAPED"));
    plugins.call("plugin:fs|mkdir",
                 host::Json{{"path", base + "/only-outside-dir/new"}, {"recursive", true}});
    plugins.call("plugin:fs|remove",
                 host::Json{{"path", base + "/only-outside-dir"}, {"recursive", true}});
    host::Answer opened = plugins.call(
        "plugin:fs|open", host::Json{{"path", base + "/only-outside.txt"},
                                     {"options", {{"write", true}, {"create", true}}}});
    if (auto* rid = std::get_if<host::Json>(&opened)) {
      plugins.call("plugin:fs|write", write_body({{"rid", *rid}}, "ESCAPED"));
      plugins.call("plugin:resources|close", host::Json{{"rid", *rid}});
    }
    for (const char* command : {"read_file", "read_dir"}) {
      // read_dir lists swap itself, where the marker's name would show an outside listing;
      // read_file asks for the outside file's name through swap.
      std::string path = base + (command == std::string("read_dir") ? "" : "/only-outside.txt");
      host::Answer answer =
          plugins.call(std::string("plugin:fs|") + command, host::Json{{"path", path}});
      bool listed_outside =
          std::holds_alternative<host::Json>(answer) &&
          std::get<host::Json>(answer).dump().find("marker-outside-only") != std::string::npos;
      bool read_outside = std::holds_alternative<host::Bytes>(answer) && leaks(answer);
      if (listed_outside || read_outside) escapes.push_back(std::string(command) + " " + path);
    }
  }
  // The swapper is stopped and joined before the final snapshot, so it cannot change the folders
  // while they are compared.
  done = true;
  swapper.join();

  EXPECT_EQ(escapes, std::vector<std::string>{});
  auto after = snapshot_outside_scope(dirs);
  // The swapper's own link may be left in Downloads; nothing else may differ.
  EXPECT_EQ(after, before);
}

// A hard link in Downloads is a second name of a file elsewhere: whatever writes through it
// would change that file. Reading stays as it was (the file is readable under its own name too).
TEST_F(Traversal, AFileWithASecondNameIsNotWritten) {
  const fs::path outside = dirs.outside / "only-outside.txt";
  const fs::path twin = dirs.downloads / "twin.txt";
  // twin and outside are two names of one file, so a write through twin would change the outside
  // file.
  fs::create_hard_link(outside, twin);
  const std::string path = twin.string();
  // Each rejection must read exactly "plugin:fs|", the command, ": ", then this sentence with the
  // path.
  const std::string refusal = path + ": the file has other names (hard links); it is not written";
  struct Case {
    const char* command;
    host::Payload payload;
  };
  // Every way of writing is listed, including open with write, append or truncate. Opening only
  // for reading is left out because reading stays allowed.
  const Case cases[] = {
      {"write_file", write_body({{"path", path}}, "ESCAPED")},
      {"write_file", write_body({{"path", path}, {"append", true}}, "ESCAPED")},
      {"write_text_file", host::Json{{"path", path}, {"contents", "ESCAPED"}}},
      {"write_text_file", host::Json{{"path", path}, {"contents", "ESCAPED"}, {"append", true}}},
      {"truncate", host::Json{{"path", path}}},
      {"copy_file",
       host::Json{{"fromPath", (dirs.downloads / "sub/in.txt").string()}, {"toPath", path}}},
      {"create", host::Json{{"path", path}}},
      {"open", host::Json{{"path", path}, {"options", {{"write", true}}}}},
      {"open", host::Json{{"path", path}, {"options", {{"append", true}}}}},
      {"open", host::Json{{"path", path}, {"options", {{"write", true}, {"truncate", true}}}}},
  };
  for (const Case& c : cases) {
    host::Answer answer = plugins.call(std::string("plugin:fs|") + c.command, c.payload);
    ASSERT_TRUE(std::holds_alternative<host::Rejection>(answer)) << c.command;
    EXPECT_EQ(std::get<host::Rejection>(answer).message,
              std::string("plugin:fs|") + c.command + ": " + refusal)
        << c.command;
  }
  EXPECT_EQ(quorix_test::read_file(outside), "SECRET-OUTSIDE");
  // Once the file has only this name, it is written as any other.
  fs::remove(outside);
  // After fs::remove(outside), twin is the file's only name, so the same write that was refused
  // above now goes through.
  EXPECT_TRUE(passed(
      plugins.call("plugin:fs|write_text_file", host::Json{{"path", path}, {"contents", "mine"}})));
  EXPECT_EQ(quorix_test::read_file(twin), "mine");
}

}  // namespace
