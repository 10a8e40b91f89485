// Errors are values: an Error carries exactly the text the user sees.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace velk {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

// An operation that yields nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected<Error>(Error{std::move(text)}); }

inline std::unexpected<Error> Fail(const Error& error) { return std::unexpected<Error>(error); }

}  // namespace velk
