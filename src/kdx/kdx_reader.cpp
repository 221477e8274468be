/*
 * Parses a KDX library held in memory and expands its run-length coded frames. ReadKdxLibrary
 * turns the header and directory into entries without checking where they point; ReadKdxFrame
 * later takes one entry and the same file bytes and tests its offset and length. Decoding and
 * checking share TooFewCodes and then WalkCodes, so both accept the same records and give the same
 * reasons. No state is kept between calls.
 */
#include "kdx/kdx_reader.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "common/regular_file.h"
#include "common/translation.h"

namespace zorvan {

namespace {

// Walks run-length codes over exactly total pixels, storing them at out when it is given.
std::string WalkCodes(std::span<const uint8_t> codes, uint64_t total, uint8_t* out) {
  ByteReader in(codes);
  uint64_t done = 0;
  while (in.remaining() > 0) {
    const uint8_t code = in.u8();
    const uint8_t colour = code & 0x3F;
    uint32_t run = 0;
    // The top two bits choose the run and the low six give the colour: 0xC5 is three pixels of
    // colour 5, while 0x85 0xFF is 255 pixels of it. A long run below 4 is refused.
    switch (code >> 6) {
      case 0:
        run = 1;
        break;
      case 1:
        run = 2;
        break;
      case 3:
        run = 3;
        break;
      default:
        run = in.u8();
        if (!in.ok()) return TrEn("long run without its length byte");
        if (run < 4) return FormatText(TrEn("long run of length %d"), static_cast<int>(run));
    }
    // Testing before the fill keeps writes inside out, and keeps done at or below total so the
    // subtraction cannot wrap. With total 10 and done 8, a run of 3 exceeds the 2 left and is
    // refused.
    if (run > total - done) {
      return FormatText(TrEn("codes run past the %llu pixels of the frame"),
                        static_cast<unsigned long long>(total));
    }
    if (out) std::fill_n(out + done, run, colour);
    done += run;
  }
  if (done != total) {
    return FormatText(TrEn("codes end short: %llu of %llu pixels"),
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
  }
  return {};
}

// Two bytes give at most 255 pixels and one at most 3: when even that cannot fill the frame the
// codes end short, and nothing is walked or allocated.
std::string TooFewCodes(size_t codes, uint64_t total) {
  // Five code bytes give at most 2 * 255 + 3 = 513 pixels, so a frame of 514 is refused here.
  const uint64_t most = codes / 2 * 255 + (codes % 2) * 3;
  if (total <= most) return {};
  return FormatText(TrEn("codes end short: at most %llu of %llu pixels"),
                    static_cast<unsigned long long>(most), static_cast<unsigned long long>(total));
}

}  // namespace

Result<KdxLibraryInfo> ReadKdxLibrary(std::span<const uint8_t> file, bool take_cut) {
  using Answer = Result<KdxLibraryInfo>;
  ByteReader in(file);
  const std::span<const uint8_t> signature = in.bytes(sizeof kKdxSignature);
  const std::span<const uint8_t> tail = in.bytes(sizeof kKdxSignatureTail);
  const uint16_t count = in.u16();
  in.skip(kKdxHeaderSize - 22);
  if (!in.ok()) return Answer::Error(TrEn("file shorter than the 32-byte header"));
  // Compared after the length check because memcmp takes its lengths from the spans: a short span
  // would match on fewer bytes.
  if (std::memcmp(signature.data(), kKdxSignature, signature.size()) != 0 ||
      std::memcmp(tail.data(), kKdxSignatureTail, tail.size()) != 0) {
    return Answer::Error(TrEn("not a KDX library (signature missing)"));
  }
  // The division drops a partial last entry, and the announced count cannot make the resize below
  // exceed what the file holds.
  const size_t present = std::min<size_t>(count, in.remaining() / kKdxEntrySize);
  if (present < count && !take_cut) {
    return Answer::Error(FormatText(TrEn("directory of %llu entries runs past the end"),
                                    static_cast<unsigned long long>(count)));
  }
  KdxLibraryInfo info;
  info.FrameCount = count;
  info.Entries.resize(present);
  for (KdxDirectoryEntry& e : info.Entries) {
    const std::span<const uint8_t> name = in.bytes(sizeof e.Name);
    std::copy(name.begin(), name.end(), e.Name);
    e.FrameIndex = in.u16();
    e.CodeLength = in.u16();
    e.DataOffset = in.u32();
  }
  return Answer::Ok(std::move(info));
}

Result<KdxFrame> ReadKdxFrame(std::span<const uint8_t> file, const KdxDirectoryEntry& entry,
                              bool check_only) {
  using Answer = Result<KdxFrame>;
  ByteReader in(file);
  // DataOffset counts from the start of the file, not from the end of the directory.
  if (!in.skip(entry.DataOffset)) return Answer::Error(TrEn("record offset past the end"));
  KdxFrame frame;
  frame.Width = in.u16();
  frame.Height = in.u16();
  const std::span<const uint8_t> codes = in.bytes(entry.CodeLength);
  if (!in.ok()) return Answer::Error(TrEn("record runs past the end"));
  if (check_only) {
    // Widened before multiplying: 65535 x 65535 would overflow int.
    const uint64_t total = uint64_t{frame.Width} * frame.Height;
    std::string why = TooFewCodes(codes.size(), total);
    if (why.empty()) why = WalkCodes(codes, total, nullptr);
    if (!why.empty()) return Answer::Error(why);
    return Answer::Ok(std::move(frame));
  }
  Result<std::vector<uint8_t>> pixels = DecodeKdxCodes(codes, frame.Width, frame.Height);
  if (!pixels.ok()) return Answer::Error(pixels.error);
  frame.Pixels = std::move(*pixels.value);
  return Answer::Ok(std::move(frame));
}

Result<std::vector<uint8_t>> DecodeKdxCodes(std::span<const uint8_t> codes, uint32_t width,
                                            uint32_t height) {
  using Answer = Result<std::vector<uint8_t>>;
  const uint64_t total = uint64_t{width} * height;
  if (std::string why = TooFewCodes(codes.size(), total); !why.empty()) return Answer::Error(why);
  // Allocated only once the codes could fill it: a record's 16-bit CodeLength allows at most 32767
  // * 255 + 3 = 8355588 pixels, whatever size it claims.
  std::vector<uint8_t> pixels(static_cast<size_t>(total));
  if (std::string why = WalkCodes(codes, total, pixels.data()); !why.empty()) {
    return Answer::Error(why);
  }
  return Answer::Ok(std::move(pixels));
}

Result<std::vector<uint8_t>> ReadKdxFileBytes(const std::string& path) {
  return ReadRegularFile(path, kKdxMaxFileBytes);
}

}  // namespace zorvan
