#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvan::testing {

// Writes small KDX libraries byte by byte, as the format lays them out, so that a test can
// choose which entries share a record and then damage the bytes where it likes.
class KdxBuilder {
 public:
  KdxBuilder(uint16_t width, uint16_t height, const std::string& name = "TEST");

  // A new record holding pixels (width x height colour numbers) and an entry pointing at it.
  KdxBuilder& Frame(const std::vector<uint8_t>& pixels);
  // The same for a record of a size of its own, which no library of ours holds.
  KdxBuilder& Frame(const std::vector<uint8_t>& pixels, uint16_t width, uint16_t height);
  // An entry that points at the record stored last.
  KdxBuilder& Repeat();

  std::vector<uint8_t> Bytes() const;
  void WriteTo(const std::string& path) const;
  // Where entry i's record begins in Bytes().
  uint32_t RecordOffset(size_t entry) const;

 private:
  struct Record {
    uint16_t width, height;
    std::vector<uint8_t> codes;
  };
  struct Entry {
    size_t record;
  };
  uint16_t width_, height_;
  std::string name_;
  std::vector<Record> records_;
  std::vector<Entry> entries_;
};

}  // namespace zorvan::testing
