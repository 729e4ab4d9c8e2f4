#include "host/glob.hpp"

#include <fmt/format.h>

namespace host {
namespace {

std::string compile_error(std::string_view pattern, std::string_view why) {
  return fmt::format("invalid glob pattern `{}`: {}", pattern, why);
}

// Reads a "[...]" set starting at `i` (on the "["); gives the index after the "]".
std::expected<std::size_t, std::string> read_class(std::string_view p, std::size_t i,
                                                   Glob::Token& token) {
  std::size_t j = i + 1;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
    token.negated = true;
    ++j;
  }
  bool first = true;
  while (j < p.size() && (p[j] != ']' || first)) {
    char lo = p[j];
    char hi = lo;
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      hi = p[j + 2];
      j += 2;
    }
    if (static_cast<unsigned char>(hi) < static_cast<unsigned char>(lo))
      return std::unexpected(compile_error(p, "a range in \"[...]\" runs backwards"));
    token.set.push_back(lo);
    token.set.push_back(hi);
    first = false;
    ++j;
  }
  if (j >= p.size()) return std::unexpected(compile_error(p, "\"[\" is never closed"));
  return j + 1;
}

bool in_class(const Glob::Token& token, char c) {
  auto u = static_cast<unsigned char>(c);
  bool found = false;
  for (std::size_t k = 0; k + 1 < token.set.size(); k += 2) {
    if (u >= static_cast<unsigned char>(token.set[k]) &&
        u <= static_cast<unsigned char>(token.set[k + 1]))
      found = true;
  }
  return found != token.negated;
}

}  // namespace

// Text mode has only single-character tokens and "*": the usual two-cursor match, which goes back
// to the last star on a mismatch, needs no memory (labels are checked on every command).
bool Glob::matches_text(std::string_view text) const {
  std::size_t t = 0, j = 0;
  std::size_t star = std::string_view::npos, star_j = 0;
  while (j < text.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Star) {
      star = t++;
      star_j = j;
      continue;
    }
    if (t < tokens_.size()) {
      const Token& token = tokens_[t];
      bool one = token.kind == Token::One ||
                 (token.kind == Token::Literal && token.literal == text[j]) ||
                 (token.kind == Token::Class && in_class(token, text[j]));
      if (one) {
        ++t;
        ++j;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    t = star + 1;
    j = ++star_j;
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Star) ++t;
  return t == tokens_.size();
}

std::expected<Glob, std::string> Glob::compile(std::string_view p, GlobMode mode) {
  Glob glob;
  glob.pattern_ = std::string(p);
  glob.mode_ = mode;
  for (std::size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '*' && i + 1 < p.size() && p[i + 1] == '*' && mode == GlobMode::Path) {
      bool starts_component = i == 0 || p[i - 1] == '/';
      bool ends_component = i + 2 == p.size() || p[i + 2] == '/';
      if (!starts_component || !ends_component)
        return std::unexpected(compile_error(p, "\"**\" must be a whole path component"));
      bool at_start = i == 0;
      bool at_end = i + 2 == p.size();
      if (at_start && at_end) {
        glob.tokens_.push_back({Token::DeepAll});
        i += 2;
      } else if (at_start) {  // "**/": zero or more leading components
        glob.tokens_.push_back({Token::DeepHead});
        i += 3;
      } else if (at_end) {  // "/**": the "/" before it is already a literal; one or more characters
        glob.tokens_.back() = {Token::DeepTail};
        i += 2;
      } else {  // "/**/": "/" or "/.../"
        glob.tokens_.back() = {Token::DeepMiddle};
        i += 3;
      }
      continue;
    }
    if (c == '*') {
      // In text mode a run of stars is one star.
      while (i + 1 < p.size() && p[i + 1] == '*') ++i;
      glob.tokens_.push_back({Token::Star});
      ++i;
    } else if (c == '?') {
      glob.tokens_.push_back({Token::One});
      ++i;
    } else if (c == '[') {
      Token token{Token::Class};
      auto next = read_class(p, i, token);
      if (!next) return std::unexpected(next.error());
      glob.tokens_.push_back(std::move(token));
      i = *next;
    } else {
      glob.tokens_.push_back({Token::Literal, c});
      ++i;
    }
  }
  return glob;
}

bool Glob::matches(std::string_view text) const {
  if (mode_ == GlobMode::Text) return matches_text(text);
  // Path mode: which prefixes of the text the tokens so far can consume, token by token.
  const std::size_t n = text.size();
  // reach[j]: the tokens so far can consume exactly text[0, j).
  std::vector<char> reach(n + 1, 0), next(n + 1, 0);
  reach[0] = 1;
  for (const Token& t : tokens_) {
    std::fill(next.begin(), next.end(), 0);
    for (std::size_t j = 0; j <= n; ++j) {
      if (!reach[j]) continue;
      switch (t.kind) {
        case Token::Literal:
          if (j < n && text[j] == t.literal) next[j + 1] = 1;
          break;
        case Token::One:
          if (j < n && text[j] != '/') next[j + 1] = 1;
          break;
        case Token::Class:
          if (j < n && text[j] != '/' && in_class(t, text[j])) next[j + 1] = 1;
          break;
        case Token::Star:
          for (std::size_t k = j;; ++k) {
            next[k] = 1;
            if (k == n || text[k] == '/') break;
          }
          break;
        case Token::DeepAll:
          for (std::size_t k = j; k <= n; ++k) next[k] = 1;
          break;
        case Token::DeepTail:  // "/" and at least one more character
          if (j + 1 < n && text[j] == '/')
            for (std::size_t k = j + 2; k <= n; ++k) next[k] = 1;
          break;
        case Token::DeepHead:  // nothing, or any text ending in "/"
          next[j] = 1;
          for (std::size_t k = j; k < n; ++k)
            if (text[k] == '/') next[k + 1] = 1;
          break;
        case Token::DeepMiddle:  // "/" ... "/" (possibly the same "/")
          if (j < n && text[j] == '/')
            for (std::size_t k = j; k < n; ++k)
              if (text[k] == '/') next[k + 1] = 1;
          break;
      }
    }
    std::swap(reach, next);
  }
  return reach[n] != 0;
}

}  // namespace host
