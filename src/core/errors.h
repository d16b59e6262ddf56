// Unexpected failures travel as exceptions; the web layer shows their message as an alert.
#pragma once

#include <stdexcept>
#include <string>

namespace core {

// An arithmetic fault that ends a computation (the callers that guard catch it).
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An index outside a list: "List index out of bounds (N)".
class EListError : public std::runtime_error {
 public:
  explicit EListError(long long Index)
      : std::runtime_error("List index out of bounds (" + std::to_string(Index) + ")") {}
};

// A file that cannot be opened or read; the message names the file.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that should have been a number.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace core
