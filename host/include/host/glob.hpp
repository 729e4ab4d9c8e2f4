#pragma once
// Glob patterns over labels, paths and URLs, compiled once and matched many times.
//   "*"  any run of characters; in path mode never "/"
//   "?"  one character; in path mode never "/"
//   "[abc]", "[a-z]", "[!a-z]"  one character of (or not of) the set; in path mode never "/"
//   "**" in path mode only as a whole component: "a/**" matches everything below "a" (not "a"
//        itself), "a/**/b" matches "a/b" and "a/x/y/b", "**/b" any "b" at any depth; elsewhere as
//        "*"
// Thread-safety: a compiled pattern is immutable; match from any thread.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class GlobMode {
  Text,  // labels and URLs: "*" matches any text
  Path,  // "/"-separated paths: only "**" crosses a separator
};

class Glob {
 public:
  // The compiled pattern, or why it does not compile (an unclosed "[", "**" inside a path
  // component).
  static std::expected<Glob, std::string> compile(std::string_view pattern, GlobMode mode);

  bool matches(std::string_view text) const;
  const std::string& pattern() const noexcept { return pattern_; }

  struct Token {
    enum Kind { Literal, Star, One, Class, DeepMiddle, DeepTail, DeepHead, DeepAll } kind;
    char literal = 0;
    bool negated = false;
    std::string set{};  // pairs of inclusive ranges for Class
  };

 private:
  Glob() = default;
  bool matches_text(std::string_view text) const;
  std::string pattern_;
  GlobMode mode_ = GlobMode::Text;
  std::vector<Token> tokens_;
};

}  // namespace host
