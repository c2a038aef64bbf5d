// The outcome of a fallible call: its value, or the error text to give the caller.
//
// A value or a `std::string` converts into it as the return statement of the call. It is read one
// way only, `ok()`, then `value()` or `error()`: the variant it is built on is private, so no code
// tells the two apart by position.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace shell {

template <class T>
class Result : private std::variant<T, std::string> {
  // A text value would be told from the error text by its position only: wrap it instead.
  static_assert(!std::is_same_v<std::remove_cv_t<T>, std::string>, "a Result's value cannot be a bare string");
  using Base = std::variant<T, std::string>;

 public:
  using Base::Base;

  bool ok() const { return this->index() == 0; }
  T& value() & { return std::get<0>(static_cast<Base&>(*this)); }
  const T& value() const& { return std::get<0>(static_cast<const Base&>(*this)); }
  T&& value() && { return std::get<0>(static_cast<Base&&>(*this)); }
  const std::string& error() const& { return std::get<1>(static_cast<const Base&>(*this)); }
  std::string&& error() && { return std::get<1>(static_cast<Base&&>(*this)); }
};

// A call that gives nothing back when it succeeds: `Result<void>{}` is the success.
template <>
class Result<void> : private std::variant<std::monostate, std::string> {
  using Base = std::variant<std::monostate, std::string>;

 public:
  using Base::Base;

  bool ok() const { return index() == 0; }
  const std::string& error() const& { return std::get<1>(static_cast<const Base&>(*this)); }
  std::string&& error() && { return std::get<1>(static_cast<Base&&>(*this)); }
};

}  // namespace shell
