#pragma once
// A capture service whose one source the test drives: it decides what the lookup, the attach and
// the start answer, and delivers buffers itself through the handler the engine attached.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/source.hpp"

namespace quorix_test {

struct FakeCapture {
  // What the next lookup answers: a source, or this failure.
  std::optional<core::LookupFailure> lookup_failure;
  std::optional<std::string> attach_error;
  core::StartOutcome start_outcome = core::StartOutcome::Started;
  std::function<void()> on_lookup;  // runs inside the lookup (a throw escapes from it)
  std::function<void()> on_stop;    // runs inside the source's stop

  // What the engine did.
  std::vector<std::chrono::milliseconds> lookup_limits, start_limits, stop_limits;
  core::SourceHandlers handlers;  // kept after the stop, so a test can deliver late buffers
  int sources_alive = 0;

  void deliver(const core::AudioBuffer& buffer) const { handlers.buffer(buffer); }
  void resumed(std::chrono::steady_clock::time_point at) const { handlers.gap(at); }
};

class FakeSource final : public core::CaptureSource {
 public:
  explicit FakeSource(FakeCapture& fake) : fake_(fake) { ++fake_.sources_alive; }
  ~FakeSource() override { --fake_.sources_alive; }
  std::expected<void, std::string> attach(core::SourceHandlers handlers) override {
    if (fake_.attach_error) return std::unexpected(*fake_.attach_error);
    fake_.handlers = std::move(handlers);
    return {};
  }
  core::StartOutcome start(std::chrono::milliseconds limit) override {
    fake_.start_limits.push_back(limit);
    return fake_.start_outcome;
  }
  void stop(std::chrono::milliseconds limit) override {
    fake_.stop_limits.push_back(limit);
    if (fake_.on_stop) fake_.on_stop();
  }

 private:
  FakeCapture& fake_;
};

class FakeCaptureService final : public core::CaptureService {
 public:
  explicit FakeCaptureService(FakeCapture& fake) : fake_(fake) {}
  std::expected<std::unique_ptr<core::CaptureSource>, core::LookupFailure> first_capturable_output(
      std::chrono::milliseconds limit) override {
    fake_.lookup_limits.push_back(limit);
    if (fake_.on_lookup) fake_.on_lookup();
    if (fake_.lookup_failure) return std::unexpected(*fake_.lookup_failure);
    return std::make_unique<FakeSource>(fake_);
  }

 private:
  FakeCapture& fake_;
};

}  // namespace quorix_test
