// The start-up signal channel, the ready handler and the watchdog's reports, driven by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "core/server/scripts.hpp"
#include "core/server/start_signal.hpp"
#include "core/server/supervision.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using namespace std::chrono_literals;
using core::ServerStartSignal;

TEST(SignalChannel, DeliversInOrderTimesOutAndCloses) {
  // Copies of a sender feed the same channel; signals arrive in the order they were sent,
  // whichever copy sent them.
  auto [receiver, sender] = core::make_signal_channel();
  {
    core::SignalSender second = sender;
    sender.send(ServerStartSignal::Ready);
    second.send(ServerStartSignal::Exited);
  }
  EXPECT_EQ(receiver.receive(), ServerStartSignal::Ready);
  EXPECT_EQ(receiver.receive(), ServerStartSignal::Exited);
  const auto start = std::chrono::steady_clock::now();
  // The original sender is still alive, so an empty queue gives TimedOut rather than Closed, and
  // only after the whole wait.
  EXPECT_EQ(receiver.receive_until(start + 50ms).status, core::ReceiveStatus::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(SignalChannel, ClosesWhenEverySenderIsGone) {
  std::optional<core::SignalChannel> channel = core::make_signal_channel();
  core::SignalReceiver receiver = std::move(channel->receiver);
  std::optional<core::SignalSender> copy(channel->sender);
  // Destroying the channel struct drops its sender, but the copy keeps the channel open.
  channel.reset();
  EXPECT_EQ(receiver.receive_until(std::chrono::steady_clock::now() + 20ms).status,
            core::ReceiveStatus::TimedOut);  // one sender is left
  copy.reset();
  // Once the last sender is gone, receive_until reports Closed instead of waiting out the 10s, and
  // receive gives nullopt.
  EXPECT_EQ(receiver.receive_until(std::chrono::steady_clock::now() + 10s).status,
            core::ReceiveStatus::Closed);
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(OnServerReady, SendsReadyOnceAndReleasesItsSender) {
  auto channel = core::make_signal_channel();
  // Ready is sent on the first call only; the second call sends nothing, so the next receive times
  // out.
  auto handler = core::on_server_ready(channel.sender);
  handler(host::Json(1));
  handler(host::Json(1));
  EXPECT_EQ(channel.receiver.receive_until(std::chrono::steady_clock::now() + 10ms).signal,
            ServerStartSignal::Ready);
  EXPECT_EQ(channel.receiver.receive_until(std::chrono::steady_clock::now() + 10ms).status,
            core::ReceiveStatus::TimedOut);
}

// Runs the watchdog on its own thread with a short deadline; gives the sender and the thread.
struct Watched {
  quorix_test::FakeApp app{"/nonexistent", "/nonexistent"};
  std::optional<core::SignalSender> sender;
  std::thread thread;
  explicit Watched(std::chrono::seconds deadline) {
    auto channel = core::make_signal_channel();
    sender.emplace(channel.sender);
    auto receiver = std::make_shared<core::SignalReceiver>(std::move(channel.receiver));
    thread = std::thread([this, receiver, deadline] {
      core::watch_server_start(std::move(*receiver), app, deadline);
    });
  }
  // The thread captures this, so app and sender must outlive it; resetting the sender before the
  // join closes the channel, which ends a watchdog that is still waiting.
  ~Watched() {
    sender.reset();
    join();
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
  std::vector<std::string> scripts() { return app.main_window()->scripts(); }
};

TEST(WatchServerStart, ReadyInTimeShowsNothing) {
  // Ready before the deadline ends the watchdog without any script in the window.
  Watched w(1s);
  w.sender->send(ServerStartSignal::Ready);
  w.join();
  EXPECT_TRUE(w.scripts().empty());
}

TEST(WatchServerStart, EarlyExitIsReported) {
  // Exited before the deadline is reported as a failure with the early-exit message.
  Watched w(30s);
  w.sender->send(ServerStartSignal::Exited);
  w.join();
  EXPECT_EQ(w.scripts(),
            std::vector<std::string>{core::sidecar_failed_script("内置服务器进程已提前退出")});
}

TEST(WatchServerStart, TimeOutThenLateReadyRecovers) {
  Watched w(1s);
  // Once the 1s deadline passes, the failure script names the deadline in seconds; the watchdog
  // keeps listening, and a late Ready adds the recovered script as the second and last script.
  ASSERT_TRUE(w.app.main_window()->wait_for_script("未确认启动成功", 5s));
  EXPECT_EQ(w.scripts(), std::vector<std::string>{
                             core::sidecar_failed_script("内置服务器 1 秒内未确认启动成功")});
  w.sender->send(ServerStartSignal::Ready);
  w.sender->send(ServerStartSignal::Ready);  // a second one finds nobody
  w.join();
  ASSERT_EQ(w.scripts().size(), 2u);
  EXPECT_EQ(w.scripts()[1], core::sidecar_recovered_script());
}

TEST(WatchServerStart, TimeOutThenExitLeavesTheFlag) {
  Watched w(1s);
  ASSERT_TRUE(w.app.main_window()->wait_for_script("未确认启动成功", 5s));
  // An exit after the timeout adds no script, so the failure flag set earlier stays in the page.
  w.sender->send(ServerStartSignal::Exited);
  w.join();
  EXPECT_EQ(w.scripts().size(), 1u);
}

TEST(WatchServerStart, ClosedChannelCountsAsTimeOut) {
  Watched w(30s);
  const auto start = std::chrono::steady_clock::now();
  // Dropping the last sender closes the channel; the watchdog treats that like its deadline
  // passing, without waiting the 30s, and reports the timeout message.
  w.sender.reset();
  w.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(w.scripts(), std::vector<std::string>{
                             core::sidecar_failed_script("内置服务器 30 秒内未确认启动成功")});
}

// The reader over a pipe: echo, one event per ready line with the chosen port, Ready before
// Exited, and the ready listener removed at the end.
TEST(ReadServerStdout, EmitsPerReadyLineAndSignalsInOrder) {
  quorix_test::FakeApp app{"/nonexistent", "/nonexistent"};
  auto channel = core::make_signal_channel();
  const auto listener = app.listen_once("server-ready", core::on_server_ready(channel.sender));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Only the valid lines containing lower-case "listening on" emit an event; the invalid UTF-8
  // line is dropped before it is echoed, and the upper-case line is echoed but not matched.
  const std::string output =
      "booting\r\nserver listening on 127.0.0.1:9999 now\nbad \xFF listening on\n"
      "again listening on\nLISTENING ON\n";
  // All output is written and the write end closed before reading, so the reader runs on this
  // thread and stops at end of input.
  ASSERT_EQ(::write(fds[1], output.data(), output.size()), static_cast<ssize_t>(output.size()));
  ::close(fds[1]);

  testing::internal::CaptureStdout();
  core::read_server_stdout(fds[0], 38085, app, channel.sender, listener);
  const std::string echoed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(echoed,
            "[quorix-server] booting\n"
            "[quorix-server] server listening on 127.0.0.1:9999 now\n"
            "[quorix-server] again listening on\n"
            "[quorix-server] LISTENING ON\n");
  const auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    EXPECT_EQ(event.name, "server-ready");
    // Each event carries the port given to the reader, 38085, not the port in the server's text.
    EXPECT_EQ(event.payload, host::Json(38085));
  }
  // The once-listener fired on the first event and is no longer registered.
  EXPECT_EQ(app.listener_count(), 0u);
  auto& receiver = channel.receiver;
  const auto soon = [] { return std::chrono::steady_clock::now() + 10ms; };
  EXPECT_EQ(receiver.receive_until(soon()).signal, ServerStartSignal::Ready);  // the reader's
  EXPECT_EQ(receiver.receive_until(soon()).signal, ServerStartSignal::Ready);  // the listener's
  // Exited comes after both Ready signals, once the pipe reaches its end.
  EXPECT_EQ(receiver.receive_until(soon()).signal, ServerStartSignal::Exited);
}

}  // namespace
