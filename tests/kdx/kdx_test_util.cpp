/*
 * Decodes a library's directory and then each listed frame, recording failures without stopping
 * the test.
 */
#include "kdx_test_util.h"

#include <gtest/gtest.h>

namespace zorvan::testing {

DecodedLibrary DecodeAll(const Bytes& file) {
  DecodedLibrary out;
  Result<KdxLibraryInfo> info = ReadKdxLibrary(file);
  EXPECT_TRUE(info.ok()) << info.error;
  if (!info.ok()) return out;
  out.info = *info.value;
  for (const KdxDirectoryEntry& e : out.info.Entries) {
    Result<KdxFrame> frame = ReadKdxFrame(file, e);
    EXPECT_TRUE(frame.ok()) << frame.error;
    // A failed frame leaves an empty one, so frames[i] still matches Entries[i].
    out.frames.push_back(frame.ok() ? *frame.value : KdxFrame{});
  }
  return out;
}

}  // namespace zorvan::testing
