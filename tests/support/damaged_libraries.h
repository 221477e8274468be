#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvan::testing {

// Libraries damaged the ways files are damaged (cut short, a directory that points astray), each
// with what every reader of libraries must make of it: the library model, zorvan-cli info and
// extract, and the library viewer run the same table and must agree.
struct DamagedLibrary {
  const char* what;
  std::vector<uint8_t> bytes;
  std::vector<size_t> readable;  // places whose frames can be read
  std::vector<uint8_t> colours;  // the one colour filling each of those frames
  std::string missing;           // the places that cannot be read, as ranges; empty when whole
  size_t entries_in_file;        // directory entries that lie in the file
};

// Every frame is 4 x 2 pixels of one colour; the library's name is DAMAGED.
std::vector<DamagedLibrary> DamagedLibraries();

// A library whose entries all share one record of 65535 x 127 pixels, the most that 65535 code
// bytes describe: about 65 KB and 16 bytes an entry that would make a writer decode 8 million
// pixels an entry.
std::vector<uint8_t> SharedRecordBomb(uint16_t entries);

}  // namespace zorvan::testing
