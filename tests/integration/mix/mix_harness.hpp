#pragma once
// Calls the screen_audio_mix command the way the dispatcher does, against a data directory and a
// temporary directory of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/command.hpp"
#include "src/commands/commands.hpp"
#include "tests/integration/mix/media.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace mixtest {

struct Outcome {
  std::optional<host::Bytes> bytes;
  std::optional<std::string> error;
  std::string stdout_text;  // what the command printed (the intro-ramp line)
};

class MixCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    app_.use_data_dir(data_.path());
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    ::setenv("QUORIX_FFMPEG_PATH", resource_ffmpeg().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("QUORIX_FFMPEG_PATH");
  }

  fs::path session_path(const std::string& dir_name) const {
    return data_.path() / "recordings" / dir_name;
  }
  fs::path work_path(const std::string& name) const { return work_.path() / name; }

  Outcome call(const host::Json& args) {
    Outcome outcome;
    host::CommandMessage m;
    m.name = "screen_audio_mix";
    m.payload = args;
    m.window_label = "main";
    m.app = &app_;
    m.resolver = host::Resolver([&](host::Answer answer) {
      if (auto* bytes = std::get_if<host::Bytes>(&answer)) outcome.bytes = std::move(*bytes);
      if (auto* rejection = std::get_if<host::Rejection>(&answer))
        outcome.error = std::move(rejection->message);
    });
    testing::internal::CaptureStdout();
    app::run_screen_audio_mix(m);
    outcome.stdout_text = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m.resolver.answered());
    // Whatever the outcome, no temporary mix folder stays behind.
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << "left in the temporary directory";
    return outcome;
  }

  // Mixes and writes the answer to a file for measuring; fails the test on an error answer.
  fs::path mix_to_file(const host::Json& args, const std::string& name) {
    Outcome outcome = call(args);
    EXPECT_FALSE(outcome.error) << *outcome.error;
    fs::path out = work_path(name);
    if (outcome.bytes) write_bytes(out, *outcome.bytes);
    return out;
  }

  quorix_test::TempDir data_;
  quorix_test::TempDir work_;
  quorix_test::TempDir tmp_;
  quorix_test::FakeApp app_{{}, {}, /*with_main_window=*/false};
};

}  // namespace mixtest
