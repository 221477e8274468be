#pragma once

#include <stdexcept>
#include <string>

namespace zorvan {

// The one error type the program raises for I/O failures and other conditions a callee cannot
// turn into a result. Hosts show what() to the user, so the message must read well on its own.
class ZorvanError : public std::runtime_error {
 public:
  explicit ZorvanError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zorvan
