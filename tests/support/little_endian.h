/*
 * Splits words into bytes by shifting, low byte first, so the result does not depend on the
 * machine's own byte order: Append32 of 0x12345678 adds 78 56 34 12.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvan::testing {

// Little-endian words appended to, or written into, the bytes the file builders make.
inline void Append16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, static_cast<uint16_t>(v));
  Append16(out, static_cast<uint16_t>(v >> 16));
}

// Overwrites bytes that must already exist; at() throws std::out_of_range instead of growing the
// vector.
inline void Set16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out.at(at) = static_cast<uint8_t>(v);
  out.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

inline void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Set16(out, at, static_cast<uint16_t>(v));
  Set16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace zorvan::testing
