#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zorvan {

// A value, or why there is none: the one way every reader answers. What the bytes hold is never
// thrown; the reason is either words a message can show or, where a caller must tell refusals
// apart, an enumeration.
template <typename T, typename Why = std::string>
struct [[nodiscard]] Result {
  std::optional<T> value;
  Why error{};

  bool ok() const { return value.has_value(); }
  static Result Ok(T v = T{}) { return Result{std::move(v), Why{}}; }
  static Result Error(Why why) { return Result{std::nullopt, std::move(why)}; }
};

// A step that yields nothing but may fail.
template <typename Why = std::string>
using Status = Result<std::monostate, Why>;

}  // namespace zorvan
