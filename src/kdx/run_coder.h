#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvan {

// Run-length codes the frame_width x frame_height window whose top left pixel is the source's
// column start_x, row start_y (counted from 1) into codes (room for width*height bytes); returns
// the code length. Window pixels beyond the source frame, on any side, are colour 0 and the
// frame buffer is not read for them.
size_t CodeWindow(const uint8_t* frame_buffer, uint32_t source_width, uint32_t source_height,
                  int32_t start_x, int32_t start_y, uint32_t frame_width, uint32_t frame_height,
                  uint8_t* codes);

// The block scanners CodeWindow chooses among at run time; exposed so that a test can hold every
// one this machine can run to the coding rule, not only the one that happens to be chosen.
enum class CodeKernel { Portable, Sse2, Avx2 };
std::vector<CodeKernel> AvailableCodeKernels();
size_t CodeWindowWith(CodeKernel kernel, const uint8_t* frame_buffer, uint32_t source_width,
                      uint32_t source_height, int32_t start_x, int32_t start_y,
                      uint32_t frame_width, uint32_t frame_height, uint8_t* codes);

}  // namespace zorvan
