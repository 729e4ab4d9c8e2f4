/*
 * Runs the reader and watchdog steps of one server launch, tied together by a start-signal
 * channel. read_server_stdout echoes each line, sends Ready on the first "listening on" line and
 * sends Exited at the end of the output. on_server_ready can also send Ready from the framework's
 * listener. watch_server_start reports to the main window based on the first signal or on a
 * time-out.
 */
#include "core/server/supervision.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "core/server/line_reader.hpp"
#include "core/server/scripts.hpp"
#include "core/support/console.hpp"

namespace core {
namespace {

void eval_in_main(host::AppHandle& app, std::string script) {
  if (auto window = app.find_window("main")) window->eval_script(std::move(script));
}

}  // namespace

std::function<void(const host::Json&)> on_server_ready(SignalSender sender) {
  // The sender sits in a shared optional so the copyable lambda holds a single sender and can
  // release it on the first call. Releasing it lowers the sender count, which lets the channel
  // close.
  auto held = std::make_shared<std::optional<SignalSender>>(std::move(sender));
  return [held](const host::Json&) {
    if (*held) (*held)->send(ServerStartSignal::Ready);
    held->reset();
  };
}

void read_server_stdout(int fd, std::uint16_t port, host::AppHandle& app, SignalSender sender,
                        host::ListenerId ready_listener) {
  bool ready_sent = false;
  read_lines(fd, [&](std::string_view line) {
    print_stdout_line(fmt::format("[quorix-server] {}", line));
    // A plain substring search anywhere in the line.
    if (line.find("listening on") == std::string_view::npos) return;
    // The framework runs native listeners on the main thread, later than this line; the reader
    // sends Ready itself so that it always precedes this launch's Exited.
    if (!ready_sent) sender.send(ServerStartSignal::Ready);
    ready_sent = true;
    app.emit("server-ready", host::Json(port));
  });
  ::close(fd);
  // Exited follows any Ready this reader sent, so the watchdog sees the two in that order.
  sender.send(ServerStartSignal::Exited);
  app.unlisten(ready_listener);
}

void read_server_stderr(int fd) {
  read_lines(fd, [](std::string_view line) {
    print_stderr_line(fmt::format("[quorix-server-err] {}", line));
  });
  ::close(fd);
}

void watch_server_start(SignalReceiver receiver, host::AppHandle& app,
                        std::chrono::seconds deadline) {
  const auto first = receiver.receive_until(std::chrono::steady_clock::now() + deadline);
  if (first.status == ReceiveStatus::Received) {
    // A Ready first needs no message; only an early Exited is reported.
    if (first.signal == ServerStartSignal::Exited) {
      eval_in_main(app, sidecar_failed_script("内置服务器进程已提前退出"));
    }
    return;
  }
  eval_in_main(app, sidecar_failed_script(
                        fmt::format("内置服务器 {} 秒内未确认启动成功", deadline.count())));
  // After the time-out it waits without a limit. A late Ready lifts the failure; Exited or a
  // closed channel leaves it in place.
  if (receiver.receive() == ServerStartSignal::Ready) {
    eval_in_main(app, sidecar_recovered_script());
  }
}

}  // namespace core
