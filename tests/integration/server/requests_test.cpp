// The stand-in server's handling of requests that a hostile web page, a long name, an oversized
// upload or a failing disk bring: who is served, what is stored, what the client reads, and in
// which order an upload reaches the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <regex>

#include "core/server/child.hpp"
#include "core/server/line_reader.hpp"
#include "core/server/port.hpp"
#include "tests/integration/server/http_client.hpp"
#include "tests/integration/server/running_standin.hpp"
#include "tests/integration/server/support.hpp"

namespace {

using namespace std::chrono_literals;
using quorix_test::RunningStandIn;
namespace fs = std::filesystem;

constexpr std::size_t kLimit = 64u << 20;  // the largest attachment the server takes

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string loopback_host(std::uint16_t port) {
  return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// The files of a note's attachment folder, by name.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// Only the shell's own page (origin quorix://localhost) and programs (no origin) are served. A
// web page in a browser on this machine reaches the loopback port too, under any origin: it is
// refused before anything is read or stored, and no answer allows it to read the reply.
TEST(ServerRequests, OnlyTheShellsPageAndProgramsWithoutAnOriginAreServed) {
  RunningStandIn server;
  const std::string loopback = loopback_host(server.port);
  struct Case {
    const char* origin;  // nullptr: no Origin header
    const char* method;
    std::string host;
    int status;
    const char* allowed_origin;  // the Access-Control-Allow-Origin answered, "" for none
  };
  const std::string rebound = "Host: evil.example:" + std::to_string(server.port) + "\r\n";
  const std::string localhost = "Host: localhost:" + std::to_string(server.port) + "\r\n";
  const Case cases[] = {
      {nullptr, "GET", loopback, 200, ""},
      {nullptr, "GET", localhost, 200, ""},
      {nullptr, "POST", loopback, 201, ""},
      {"quorix://localhost", "GET", loopback, 200, "quorix://localhost"},
      {"quorix://localhost", "POST", loopback, 201, "quorix://localhost"},
      {"quorix://localhost", "OPTIONS", loopback, 204, "quorix://localhost"},
      {"null", "GET", loopback, 403, ""},
      {"null", "POST", loopback, 403, ""},
      {"null", "OPTIONS", loopback, 403, ""},
      {"file://", "GET", loopback, 403, ""},
      {"file://", "POST", loopback, 403, ""},
      {"http://evil.example", "POST", loopback, 403, ""},
      {"https://evil.example", "OPTIONS", loopback, 403, ""},
      {"http://127.0.0.1:8000", "GET", loopback, 403, ""},
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", "GET", loopback, 403, ""},
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", "POST", loopback, 403, ""},
      {"quorix://localhost.evil.example", "GET", loopback, 403, ""},
      {"", "GET", loopback, 403, ""},
      {nullptr, "GET", rebound, 403, ""},
      {"quorix://localhost", "POST", rebound, 403, ""},
  };
  int stored = 0;
  for (const auto& c : cases) {
    const std::string what = std::string(c.method) + " from " +
                             (c.origin ? "\"" + std::string(c.origin) + "\"" : "no origin") +
                             " to " + c.host.substr(6, c.host.size() - 8);
    // Every request carries the launch's key: what decides here is only where it comes from.
    std::string headers = c.host + quorix_test::key_header(server.secret);
    if (c.origin) headers += "Origin: " + std::string(c.origin) + "\r\n";
    if (std::string_view(c.method) == "OPTIONS")
      headers += "Access-Control-Request-Method: POST\r\n";
    const std::string target = std::string_view(c.method) == "POST"
                                   ? "/api/notes/n1/attachments?name=x.bin"
                                   : "/api/health";
    const auto reply = quorix_test::http_request(server.port, c.method, target, "data", headers);
    EXPECT_EQ(reply.status, c.status) << what << ": " << reply.body;
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), c.allowed_origin) << what;
    stored += reply.status == 201;
  }
  // Only what an accepted request sent was stored.
  const auto listed = server.request("GET", "/api/notes/n1/attachments");
  EXPECT_EQ(host::Json::parse(listed.body, nullptr, false).size(),
            static_cast<std::size_t>(stored));
  EXPECT_EQ(files_in(server.data_dir / "attachments" / "n1").size(),
            static_cast<std::size_t>(stored));
}

// A name is kept up to 255 bytes (one file-system name), cut after a whole character; the file
// on disk carries the id and as much of the name as fits.
TEST(ServerRequests, AttachmentNamesAreBoundedInBytesOnWholeCharacters) {
  RunningStandIn server;
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  struct Case {
    const char* what;
    std::string name, stored;
  };
  const Case cases[] = {
      {"73 x 会 (219 bytes)", repeated("会", 73), repeated("会", 73)},
      {"255 bytes", repeated("a", 251) + ".txt", repeated("a", 251) + ".txt"},
      {"256 bytes", repeated("b", 256), repeated("b", 255)},
      {"100 emoji", repeated("😀", 100), repeated("😀", 63)},
      {"200 x é", repeated("é", 200), repeated("é", 127)},
      {"e and a combining accent", repeated("e\xCC\x81", 90), repeated("e\xCC\x81", 85)},
      {"a family emoji is one character", repeated(family, 15), repeated(family, 14)},
      {"84 x 会 and an ending", repeated("会", 84) + "会.txt", repeated("会", 85)},
      {"a folder part is dropped", "../../" + repeated("会", 90), repeated("会", 85)},
  };
  for (const auto& c : cases) {
    const std::string body = std::string("bytes of ") + c.what;
    const auto reply = server.request(
        "POST", "/api/notes/names/attachments?name=" + percent_encoded(c.name), body);
    ASSERT_EQ(reply.status, 201) << c.what << ": " << reply.body;
    const auto created = host::Json::parse(reply.body, nullptr, false);
    EXPECT_EQ(created.value("name", ""), c.stored) << c.what;
    // The file is there, under a name the file system takes, with the bytes sent.
    const std::string id = created.value("id", "");
    bool found = false;
    for (const auto& file : files_in(server.data_dir / "attachments" / "names")) {
      if (!file.starts_with(id + "-")) continue;
      found = true;
      EXPECT_LE(file.size(), 255u) << c.what;
      EXPECT_TRUE(c.stored.starts_with(file.substr(id.size() + 1))) << c.what << ": " << file;
      EXPECT_EQ(quorix_test::read_file(server.data_dir / "attachments" / "names" / file), body);
    }
    EXPECT_TRUE(found) << c.what;
  }
  const auto listed =
      host::Json::parse(server.request("GET", "/api/notes/names/attachments").body, nullptr, false);
  ASSERT_EQ(listed.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(listed[i].value("name", ""), cases[i].stored) << cases[i].what;
}

std::string upload_head(const RunningStandIn& server, std::string_view name,
                        std::string_view more) {
  return "POST /api/notes/big/attachments?name=" + std::string(name) + " HTTP/1.1\r\n" +
         loopback_host(server.port) + quorix_test::key_header(server.secret) +
         "Connection: close\r\n" + std::string(more) + "\r\n";
}

std::string chunked(const std::string& body) {
  std::string out;
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; at < body.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, body.size() - at);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size;
    out.append(body, at, n);
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

// 64 MiB is stored; one byte more is answered 413, and the client, which sends its whole body
// before it reads, reads that answer whether the size was declared, streamed or asked about first.
TEST(ServerRequests, AnUploadOverTheLimitIsAnswered413AndNothingIsKept) {
  RunningStandIn server;
  const auto folder = server.data_dir / "attachments" / "big";
  std::string body(kLimit, 'x');
  body.back() = 'z';

  const auto fits = server.request("POST", "/api/notes/big/attachments?name=fits", body);
  ASSERT_EQ(fits.status, 201) << fits.body;
  EXPECT_EQ(host::Json::parse(fits.body, nullptr, false).value("size", 0u), kLimit);
  ASSERT_EQ(files_in(folder).size(), 1u);
  EXPECT_EQ(fs::file_size(folder / files_in(folder)[0]), kLimit);

  body += 'y';
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::string streamed = chunked(body);
  struct Case {
    const char* what;
    std::string head;
    std::string_view body;
  };
  const Case cases[] = {
      {"declared", upload_head(server, "declared", length), body},
      {"streamed", upload_head(server, "streamed", "Transfer-Encoding: chunked\r\n"), streamed},
      {"asked first", upload_head(server, "asked", length + "Expect: 100-continue\r\n"), body},
  };
  for (const auto& c : cases) {
    const auto reply = quorix_test::http_exchange(server.port, c.head, c.body);
    EXPECT_EQ(reply.status, 413) << c.what;
    EXPECT_EQ(reply.body, R"({"error":"attachment too large"})") << c.what;
  }
  // Nothing of the refused uploads is listed or left on disk, not even a temporary file.
  const auto listed = server.request("GET", "/api/notes/big/attachments");
  EXPECT_EQ(host::Json::parse(listed.body, nullptr, false).size(), 1u);
  EXPECT_EQ(files_in(folder).size(), 1u);
  // The server still answers afterwards.
  EXPECT_EQ(server.request("GET", "/api/health").status, 200);
}

// An error answer names what went wrong in general terms only: never a path or a stack.
TEST(ServerRequests, ErrorAnswersHoldNoPathOrStack) {
  RunningStandIn server;
  // A file where the note's folder belongs makes the upload fail inside the server.
  quorix_test::write_file(server.data_dir / "attachments" / "blocked", "not a folder");
  const auto reply = server.request("POST", "/api/notes/blocked/attachments?name=a.txt", "data");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"internal error"})");
  EXPECT_EQ(server.request("GET", "/api/health").status, 200);
}

// An upload that a crash cut short leaves only its temporary file, removed at the next start.
TEST(ServerRequests, TemporaryFilesOfCutUploadsAreRemovedAtStart) {
  RunningStandIn server([](const fs::path& data) {
    quorix_test::write_file(data / "attachments" / "n1" / ".0f1e-cut.upload", "half");
    quorix_test::write_file(data / "attachments" / "n1" / "0f1e-kept.txt", "whole");
  });
  EXPECT_EQ(files_in(server.data_dir / "attachments" / "n1"),
            std::vector<std::string>{"0f1e-kept.txt"});
}

// ---- the order in which an upload reaches the disk, traced ------------------------------------

bool can_trace() { return std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0; }

// The stand-in under strace, each file-system call of interest on one line with the paths of its
// descriptors.
class TracedStandIn {
 public:
  explicit TracedStandIn(const fs::path& dir) : trace_(dir / "trace.txt"), data_(dir / "data") {
    port_ = core::pick_server_port().value_or(0);
    auto started =
        core::spawn_piped("strace",
                          {"-f", "-y", "-o", trace_.string(), "-e",
                           "trace=openat,fsync,fdatasync,rename,renameat,renameat2", "node",
                           std::string(QUORIX_RESOURCE_DIR) + "/server/quorix-server.js"},
                          {{"QUORIX_PORT", std::to_string(port_)},
                           {"QUORIX_DATA_DIR", data_.string()},
                           {"QUORIX_LAUNCH_SECRET", std::string(quorix_test::kTestLaunchSecret)}});
    if (!started) throw std::runtime_error(started.error());
    child_ = *started;
    bool ready = false;
    core::LineSplitter splitter([&](std::string_view line) {
      ready = ready || line.find("listening on") != std::string_view::npos;
    });
    char buffer[4096];
    while (!ready) {
      const ssize_t n = ::read(child_.stdout_fd, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("the traced server never became ready");
      splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  ~TracedStandIn() {
    // Ending node ends strace, which then has written the whole trace.
    for (pid_t node : quorix_test::children_of(child_.child.pid)) ::kill(node, SIGKILL);
    ::waitpid(child_.child.pid, nullptr, 0);
    ::close(child_.stdout_fd);
    ::close(child_.stderr_fd);
  }
  std::uint16_t port() const { return port_; }
  const fs::path& data() const { return data_; }
  const fs::path& trace() const { return trace_; }

 private:
  fs::path trace_, data_;
  std::uint16_t port_ = 0;
  core::PipedChild child_;
};

// The trace's calls, in the order they started.
std::vector<std::string> traced_calls(const fs::path& trace) {
  std::vector<std::string> calls;
  std::istringstream lines(quorix_test::read_file(trace));
  static const std::regex call(
      R"(^\d+\s+((openat|fsync|fdatasync|rename|renameat|renameat2)\(.*))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, call)) calls.push_back(match[1]);
  }
  return calls;
}

std::ptrdiff_t first_call(const std::vector<std::string>& calls, std::string_view start,
                          std::string_view holding) {
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].starts_with(start) && calls[i].find(holding) != std::string::npos)
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Write a temporary file beside the final name, fsync it, rename it, fsync the folder; the new
// folders' entries are made durable too. Only then is the upload acknowledged.
TEST(ServerRequests, AnUploadIsWrittenAsideSyncedRenamedAndItsFolderSynced) {
  if (!can_trace()) GTEST_SKIP() << "strace cannot trace here";
  quorix_test::TempDir dir;
  std::string id;
  fs::path folder;
  {
    TracedStandIn server(dir.path());
    folder = server.data() / "attachments" / "traced";
    const auto reply = quorix_test::http_request(
        server.port(), "POST", "/api/notes/traced/attachments?name=a.bin", std::string(300000, 'a'),
        "Host: 127.0.0.1\r\n" + quorix_test::key_header(quorix_test::kTestLaunchSecret));
    ASSERT_EQ(reply.status, 201) << reply.body;
    id = host::Json::parse(reply.body, nullptr, false).value("id", "");
  }
  const auto calls = traced_calls(dir / "trace.txt");
  const std::string temporary = (folder / ("." + id + ".upload")).string();
  const std::string final_name = (folder / (id + "-a.bin")).string();

  const auto opened = first_call(calls, "openat(", "\"" + temporary + "\"");
  const auto synced = first_call(calls, "fsync(", "<" + temporary + ">");
  const auto renamed = first_call(calls, "rename", "\"" + final_name + "\"");
  std::string all;
  for (const auto& c : calls) all += c + "\n";
  ASSERT_GE(opened, 0) << all;
  EXPECT_GT(synced, opened) << all;
  ASSERT_GT(renamed, synced) << all;
  EXPECT_NE(calls[renamed].find("\"" + temporary + "\""), std::string::npos) << all;
  std::ptrdiff_t folder_synced = -1;
  for (auto i = static_cast<std::size_t>(renamed); i < calls.size(); ++i)
    if (calls[i].starts_with("fsync(") &&
        calls[i].find("<" + folder.string() + ">") != std::string::npos)
      folder_synced = static_cast<std::ptrdiff_t>(i);
  EXPECT_GT(folder_synced, renamed) << all;
  // The folders made for the upload are entries of folders that were synced too.
  EXPECT_GE(first_call(calls, "fsync(", "<" + folder.parent_path().string() + ">"), 0) << all;
  EXPECT_GE(first_call(calls, "fsync(", "<" + folder.parent_path().parent_path().string() + ">"), 0)
      << all;
}

}  // namespace
