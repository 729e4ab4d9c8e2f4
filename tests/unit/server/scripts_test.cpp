// The page scripts about the server's address and its start.
#include "core/server/scripts.hpp"

#include <gtest/gtest.h>

#include "host/json.hpp"

namespace {

// The literal the failure script assigns, read back as JSON.
std::string assigned_message(const std::string& script) {
  const std::string prefix = "window.__QUORIX_SIDECAR_FAILED__ = ";
  EXPECT_TRUE(script.starts_with(prefix)) << script;
  // The literal ends where "; try {" begins; sessionStorage must be given the very same text.
  const auto end = script.find("; try {");
  const auto literal = script.substr(prefix.size(), end - prefix.size());
  EXPECT_NE(script.find("sessionStorage.setItem('quorix.desktop.sidecarFailed', " + literal + ");"),
            std::string::npos);
  // Parsed without exceptions; anything that is not a JSON string becomes a marker text that no
  // expected message equals.
  const auto value = host::Json::parse(literal, nullptr, false);
  return value.is_string() ? value.get<std::string>() : "(not a string literal)";
}

TEST(SidecarScripts, FailureMessageBecomesAStringLiteral) {
  // Quotes, a newline, a backslash, a tab and non-ASCII text must all survive the round trip
  // through the literal.
  for (std::string message : {"内置服务器进程已提前退出", "say \"hi\"\nthen\\leave", "tab\there",
                              "端口 38080-38099 全部被占用"}) {
    const std::string script = core::sidecar_failed_script(message);
    EXPECT_EQ(assigned_message(script), message);
    EXPECT_TRUE(script.ends_with(
        "} catch (e) {} window.dispatchEvent(new CustomEvent('quorix:sidecar-failed'));"));
  }
  // Non-ASCII characters appear in the literal as they are, not as escapes.
  EXPECT_EQ(core::sidecar_failed_script("中"),
            "window.__QUORIX_SIDECAR_FAILED__ = \"中\"; try { "
            "sessionStorage.setItem('quorix.desktop.sidecarFailed', \"中\"); } catch (e) {} "
            "window.dispatchEvent(new CustomEvent('quorix:sidecar-failed'));");
}

TEST(SidecarScripts, UnquotableMessageFallsBack) {
  // A message that is not valid UTF-8 cannot be quoted, so a fixed message is assigned instead.
  EXPECT_EQ(assigned_message(core::sidecar_failed_script("bad\xFF")), "内置服务器启动失败");
}

TEST(SidecarScripts, FixedTexts) {
  // The cleared script is pinned only by its length of 120 characters; the recovered script is
  // that text plus one dispatched event.
  EXPECT_EQ(core::sidecar_cleared_script().size(), 120u);
  EXPECT_EQ(core::sidecar_recovered_script(),
            core::sidecar_cleared_script() +
                " window.dispatchEvent(new CustomEvent('quorix:sidecar-recovered'));");
  EXPECT_EQ(core::api_base_script(38081),
            "window.__QUORIX_API_BASE__ = 'http://127.0.0.1:38081'; "
            "window.dispatchEvent(new CustomEvent('quorix:api-base-changed'));");
}

}  // namespace
