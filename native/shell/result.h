// The outcome of a fallible call: its value, or the error text to give the caller.
//
// Built on a variant of the two, so a value or a `std::string` converts into it as the return
// statement of the call, and `std::get_if<std::string>` still reads its error where code was
// written that way; new code asks `ok()`, `value()` and `error()`.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace shell {

template <class T>
class Result : public std::variant<T, std::string> {
  // A text value would be told from the error text by its position only: wrap it instead.
  static_assert(!std::is_same_v<std::remove_cv_t<T>, std::string>, "a Result's value cannot be a bare string");

 public:
  using std::variant<T, std::string>::variant;

  bool ok() const { return this->index() == 0; }
  T& value() & { return std::get<0>(*this); }
  const T& value() const& { return std::get<0>(*this); }
  T&& value() && { return std::get<0>(std::move(*this)); }
  const std::string& error() const& { return std::get<1>(*this); }
  std::string&& error() && { return std::get<1>(std::move(*this)); }
};

// A call that gives nothing back when it succeeds: `Result<void>{}` is the success.
template <>
class Result<void> : public std::variant<std::monostate, std::string> {
 public:
  using std::variant<std::monostate, std::string>::variant;

  bool ok() const { return index() == 0; }
  const std::string& error() const& { return std::get<1>(*this); }
  std::string&& error() && { return std::get<1>(std::move(*this)); }
};

// The rejection text of a result, or null when it holds a value.
template <class T>
const std::string* error_of(const Result<T>& r) {
  return std::get_if<std::string>(&r);
}

}  // namespace shell
