/*
 * Runs the command-line tool inside the test process, with temporary files as its streams, and
 * writes a small FLIC for it to convert.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/flic_builder.h"

namespace zorvan::testing {

// The tool run in this process, its streams captured.
struct CliRun {
  int code;
  std::string out, err;
};

// Rewinds first, since the tool leaves the position at the end of its output. It also closes the
// file, so a stream can be read only once.
inline std::string Slurp(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline CliRun RunTool(std::vector<std::string> args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // Left empty, so a question read from it meets the end of input at once instead of waiting.
  std::FILE* in = std::tmpfile();
  int code = cli::RunCli(args, out, err, in);
  std::fclose(in);
  return {code, Slurp(out), Slurp(err)};
}

// A 16 x 8 FLIC of three frames and its ring frame.
inline void WriteSmallFlic(const std::string& path, uint16_t flags = 3) {
  FlicBuilder b(16, 8);
  std::vector<Rgb> palette(256);
  palette[1] = {255, 255, 255};
  palette[2] = {255, 0, 0};
  std::vector<uint8_t> a(16 * 8, 1), c(16 * 8, 2);
  b.Flags(flags);
  b.Frame().Color256({{0, palette}}).ByteRun(a);
  b.Frame().ByteRun(c);
  b.Frame().ByteRun(c);
  b.RingFrame().ByteRun(a);
  b.WriteTo(path);
}

}  // namespace zorvan::testing
