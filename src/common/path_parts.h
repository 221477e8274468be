#pragma once

#include <string>
#include <string_view>

namespace zorvan {

// Where the file name starts in a path: just after its last folder separator.
inline size_t FileNameStart(std::string_view path) {
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\:");
#else
  const size_t slash = path.rfind('/');
#endif
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The position of the extension's dot in path: the last "." of the file name, npos when the file
// name has none.
inline size_t ExtensionDot(std::string_view path) {
  const size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot < FileNameStart(path) ? std::string_view::npos : dot;
}

// a-z upper-cased, every other byte (UTF-8 sequences among them) left as it is.
inline void UpperAsciiLetters(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace zorvan
