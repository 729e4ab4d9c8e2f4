#pragma once
// Reading the error of a result that may hold a value.
#include <expected>
#include <string>

namespace quorix_test {

// The error of a result that should have failed, or a text saying that it did not: error() on a
// value is undefined behaviour and would take the whole test program down instead of failing
// one case.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string("<no error: the call succeeded>") : result.error();
}

}  // namespace quorix_test
