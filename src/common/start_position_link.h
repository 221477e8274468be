#pragma once

#include <cstdint>

namespace zorvan {

// A link to the start-position pair (X, then Y) of the running KDX writer. Both pointers are null
// when no writer is linked.
struct StartPositionLink {
  int32_t* X = nullptr;
  int32_t* Y = nullptr;
  bool IsSet() const { return X != nullptr && Y != nullptr; }
};

}  // namespace zorvan
