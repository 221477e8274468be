// Writes the FLIC fuzzer's seed files: zorvan-write-flic-seeds FOLDER (fuzz/corpus/flic_reader).
#include <cstdio>
#include <string>
#include <vector>

#include "support/flic_builder.h"

using namespace zorvan::testing;

// Writes three small FLIC files that start from different features: word-style deltas, byte-style
// deltas with whole-picture chunks, and unusual chunks. The test pictures form a chain, a to b to
// c, so that deltas between neighbours stay small.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvan-write-flic-seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto a = PatternFrame(9, 5, 1);
  const auto b = Changed(a, 2);
  const auto c = Changed(b, 3);

  FlicBuilder flc(9, 5);
  flc.Prefix();
  flc.Frame().Pstamp().Color256({{0, TestPalette()}}).ByteRun(a);
  flc.Frame().DeltaFlc(a, b);
  flc.Frame().DeltaFlc({FlcLine{{0x4000}, 1, 7, {{1, -2, {3, 4}}}}});
  flc.RingFrame().DeltaFlc(b, a);
  flc.WriteTo(folder + "/delta_flc.flc");

  FlicBuilder fli(9, 5);
  fli.Fli().Flags(0);
  fli.Frame().Color64({{0, std::vector<Rgb>(64, {63, 0, 21})}, {3, {{1, 2, 3}}}}).ByteRun(a);
  fli.Frame().DeltaFli(a, b);
  fli.Frame().DeltaFli(1, {FliLine{{{2, -3, {5}}, {1, 2, {6, 7}}}}});
  // The copy carries all of c, so this frame needs nothing from the ones before.
  fli.Frame().Black().FliCopy(c);
  fli.RingFrame().ByteRun(a);
  fli.WriteTo(folder + "/delta_fli.fli");

  FlicBuilder odd(5, 3);
  // Ten colours from index 250 on would reach 259, past the last palette index, 255.
  odd.Frame()
      .Color256({{250, std::vector<Rgb>(10, {9, 9, 9})}})
      .Chunk(25, {1})
      .FliCopy(std::vector<uint8_t>(15, 251));
  odd.Frame().Chunk(16, {1, 2}, 1000);
  odd.WriteTo(folder + "/odd.flc");
  return 0;
}
