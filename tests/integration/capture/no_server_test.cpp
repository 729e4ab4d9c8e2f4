// Without a sound server, or with one that never answers: every command answers within its
// time limit, and none of them holds the caller longer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

#include "src/commands/commands.hpp"
#include "tests/integration/capture/pulse_server.hpp"

namespace {

using namespace capturetest;
using Clock = std::chrono::steady_clock;

// A server socket that takes connections into its backlog and never answers them.
class SilentServer {
 public:
  // Connects to this socket complete into the kernel's backlog of 16, but nothing is ever accepted
  // or answered, so clients wait for their own timeouts.
  explicit SilentServer(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `snprintf` cuts a path longer than `sun_path` instead of writing past it.
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
  }
  ~SilentServer() { ::close(fd_); }

 private:
  int fd_;
};

struct Timed {
  host::Json answer;
  double seconds;
};

// The body runs once, and its answer is turned into JSON inside the timed span. Both answer and
// elapsed seconds come from the steady clock.
template <class F>
Timed timed(F&& body) {
  const auto begin = Clock::now();
  host::Json answer = json_of(body());
  return {answer, std::chrono::duration<double>(Clock::now() - begin).count()};
}

class WithoutServer : public testing::Test {
 protected:
  // Each test's recordings go under its own `data_`, which the file checks below look in.
  void SetUp() override { app_.use_data_dir(data_.path()); }
  Timed permission(host::Json args) {
    return timed([&] {
      return call(app_, app::run_screen_audio_permission, "screen_audio_permission", args);
    });
  }
  Timed request() {
    return timed([&] {
      return call(app_, app::run_screen_audio_request_permission,
                  "screen_audio_request_permission");
    });
  }
  Timed kind() {
    return timed([&] { return call(app_, app::run_audio_output_kind, "audio_output_kind"); });
  }
  Timed start() {
    return timed([&] {
      return call(app_, app::run_screen_audio_start, "screen_audio_start", {{"sessionId", "s1"}});
    });
  }

  // `sockets_` only holds socket paths; "missing" is never created there.
  quorix_test::TempDir data_, sockets_;
  ShellApp app_;
};

constexpr const char* kNoOutput =
    "rejected: NO_PERMISSION: 拿不到可采集的显示器(通常是未授予屏幕录制权限)";

TEST_F(WithoutServer, EveryCommandAnswersAtOnceWhenNoServerListens) {
  // Names a socket path that does not exist, so every connect fails at once rather than waiting.
  quorix_test::ScopedEnv server("PULSE_SERVER", "unix:" + (sockets_ / "missing").string());
  // An empty argument object and an explicit probe both must answer "denied" in under a second.
  for (host::Json args : {host::Json::object(), host::Json{{"probe", true}}}) {
    const Timed answer = permission(args);
    EXPECT_EQ(answer.answer, "denied") << args.dump();
    EXPECT_LT(answer.seconds, 1.0);
  }
  EXPECT_EQ(request().answer, false);
  EXPECT_EQ(kind().answer, "unknown");

  const Timed started = start();
  EXPECT_EQ(started.answer, kNoOutput);
  EXPECT_LT(started.seconds, 1.0);
  // A rejected start leaves no recording behind, and stopping afterwards answers null.
  EXPECT_FALSE(fs::exists(data_ / "recordings/s1/system.wav"));
  EXPECT_EQ(json_of(call(app_, app::run_screen_audio_stop, "screen_audio_stop")), nullptr);
}

// With a listener that never replies, each command must wait out its own limit: about 3 s for
// probe and kind, about 10 s for start. The ±0.5 s bound fails an early answer as well as a late
// one.
TEST_F(WithoutServer, AServerThatNeverAnswersHoldsNoCommandPastItsLimit) {
  const fs::path socket = sockets_ / "silent";
  SilentServer silent(socket);
  quorix_test::ScopedEnv server("PULSE_SERVER", "unix:" + socket.string());

  const Timed probed = permission({{"probe", true}});
  EXPECT_EQ(probed.answer, "denied");
  EXPECT_NEAR(probed.seconds, 3.0, 0.5);

  const Timed kinded = kind();
  EXPECT_EQ(kinded.answer, "unknown");
  EXPECT_NEAR(kinded.seconds, 3.0, 0.5);

  const Timed started = start();
  EXPECT_EQ(started.answer, "rejected: 取可共享内容超时");
  EXPECT_NEAR(started.seconds, 10.0, 0.5);
  EXPECT_FALSE(fs::exists(data_ / "recordings/s1/system.wav"));
}

}  // namespace
