#include "readers/img_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/byte_reader.h"
#include "common/text.h"
#include "common/translation.h"

namespace zorvan {

namespace {

constexpr int kEnd = -1;
constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kTextEnd = 26;

// The trailer as lines of text: a CR ends a line and an LF right after it is skipped. The text
// ends at the character 26, at the end of the file (or a read error, which the file keeps), or
// after `budget` bytes (the file's size when it was opened), so a file that grows while it is
// read cannot keep the reader going.
class TrailerText {
 public:
  TrailerText(InputFile& file, int64_t budget) : file_(file), budget_(budget) {}

  int Peek() {
    if (!peeked_) {
      next_ = Fetch();
      peeked_ = true;
    }
    return next_;
  }
  int Get() {
    const int c = Peek();
    peeked_ = false;
    return c;
  }
  bool AtEnd() { return Peek() == kEnd; }
  bool AtLineEnd() { return Peek() == kCr || Peek() == kEnd; }

  // Up to n characters of the current line; the line end is left in place.
  std::string ReadChars(size_t n) {
    std::string out;
    while (out.size() < n && !AtLineEnd()) out.push_back(static_cast<char>(Get()));
    return out;
  }
  // The rest of the current line, of which only the first `keep` characters are kept; moves on
  // to the next line.
  std::string ReadLine(size_t keep) {
    std::string out;
    for (int c = Get(); c != kEnd; c = Get()) {
      if (c == kCr) {
        if (Peek() == kLf) Get();
        break;
      }
      if (out.size() < keep) out.push_back(static_cast<char>(c));
    }
    return out;
  }
  void SkipBlanks() {
    while (Peek() == ' ' || Peek() == '\t') Get();
  }

 private:
  int Fetch() {
    if (ended_ || budget_ <= 0) return kEnd;
    const int c = file_.ReadByte();
    --budget_;
    if (c < 0 || c == kTextEnd) {
      ended_ = true;
      return kEnd;
    }
    return c;
  }

  InputFile& file_;
  int64_t budget_;
  bool ended_ = false;
  bool peeked_ = false;
  int next_ = kEnd;
};

// A decimal integer with an optional sign, read up to a blank or the end of the line; none when
// there are no digits, something else follows them, or it does not fit 32 bits.
std::optional<int32_t> ReadInteger(TrailerText& in) {
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') negative = in.Get() == '-';
  if (!IsDigit(in.Peek())) return std::nullopt;
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t value = 0;
  while (IsDigit(in.Peek())) {
    const int digit = in.Get() - '0';
    if (value <= kLimit) value = value * 10 + digit;  // past the limit it only has to stay past
  }
  if (value > (negative ? kLimit : kLimit - 1) || in.Peek() > ' ') return std::nullopt;
  return static_cast<int32_t>(negative ? -value : value);
}

// The fixed field of three characters before a title: leading blanks, then decimal digits.
std::optional<int32_t> ParseNameLength(std::string_view field) {
  if (field.size() != 3) return std::nullopt;
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (field.empty() || !std::all_of(field.begin(), field.end(), IsDigit)) return std::nullopt;
  int32_t value = 0;
  for (char c : field) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

TIMGLoader::TIMGLoader(int32_t width, int32_t height, std::span<uint8_t> output)
    : Width(width), Height(height), RecordBuffer(kMaxRecord), Output(output) {}

TIMGLoader::~TIMGLoader() = default;

bool TIMGLoader::Open(const std::string& file_name) {
  SourceName = file_name;
  return file_.Open(file_name);
}

Status<> TIMGLoader::Scan(bool scan_always) {
  ImgInfo = {};
  ImgInfo.RecordsEnd = 1;
  if (!file_.IsOpen()) return Status<>::Error(Tr("файл не открывается"));
  std::string oem_title;
  Status<> scanned = ScanFile(scan_always, oem_title);
  // A read error counts as the end of the file: either way not a file this reader can read.
  if (scanned.ok() && file_.Failed()) scanned = Status<>::Error(Tr("файл не читается"));
  // IMG titles are written in the DOS console code page.
  if (scanned.ok()) ImgInfo.Title = ToUtf8(oem_title, CodePage::Dos866);
  return scanned;
}

namespace {

Status<> CutShort(int record) {
  return Status<>::Error(FormatText(Tr("запись кадров %d выходит за конец файла"), record + 1));
}

}  // namespace

Status<> TIMGLoader::ScanFile(bool scan_always, std::string& oem_title) {
  const auto size = static_cast<int64_t>(file_.Size());
  uint8_t count = 0;
  if (!file_.Seek(0) || !file_.ReadAll(&count, 1)) return Status<>::Error(Tr("файл пуст"));
  ImgInfo.RecordCount = count;
  if (count == 0) return Status<>::Error(Tr("в файле нет записей кадров"));
  if (!scan_always) {
    for (int i = 0; i < count; ++i) {
      uint8_t length[2];
      if (!file_.ReadAll(length, 2)) return CutShort(i);
      ImgInfo.RecordsEnd += 2 + GetU16(length);
      if (ImgInfo.RecordsEnd > size || !file_.Seek(ImgInfo.RecordsEnd)) return CutShort(i);
    }
    if (size > ImgInfo.RecordsEnd) return ReadTrailer(oem_title);
  }
  return WalkRecords();
}

Status<> TIMGLoader::ReadTrailer(std::string& oem_title) {
  TrailerText in(file_, static_cast<int64_t>(file_.Size()) - ImgInfo.RecordsEnd);
  if (in.ReadLine(3) != "!$") return Status<>::Ok();
  while (!in.AtEnd()) {
    const std::string tag = in.ReadChars(4);
    if (tag == "!$") break;
    if (tag == "CALL") {
      const std::optional<int32_t> name_length = ParseNameLength(in.ReadChars(3));
      if (!name_length) return Status<>::Error(Tr("в строке CALL нет длины названия"));
      ImgInfo.NameLength = *name_length;
      // The title is the first NameLength characters of the line's rest, and never more than
      // kMaxTitle of them, whatever the digits claim.
      oem_title = in.ReadLine(ImgScanInfo::kMaxTitle);
      oem_title.resize(std::min(oem_title.size(), static_cast<size_t>(*name_length)));
    } else if (tag == "WATC") {
      if (!in.AtLineEnd()) in.Get();
      in.SkipBlanks();
      const std::optional<int32_t> total = ReadInteger(in);
      if (!total) return Status<>::Error(Tr("в строке WATC нет числа кадров"));
      ImgInfo.TotalFrames = *total;
      in.ReadLine(0);
    } else {
      in.ReadLine(0);
    }
  }
  return Status<>::Ok();
}

Status<> TIMGLoader::WalkRecords() {
  RecordLength = 0;
  RecordPos = 0;
  if (!file_.Seek(1)) return Status<>::Error(Tr("файл не читается"));
  ImgInfo.RecordsEnd = 1;
  // At most 255 records of 13107 blocks holding 255 frames each: the sum fits 32 bits.
  for (int i = 0; i < ImgInfo.RecordCount; ++i) {
    if (!TryReadRecord()) return CutShort(i);
    ImgInfo.RecordsEnd += 2 + RecordLength;
    while (RecordPos < RecordLength) ImgInfo.TotalFrames += NextBlock().hold;
  }
  return Status<>::Ok();
}

Status<> TIMGLoader::Rewind() {
  RecordLength = 0;
  RecordPos = 0;
  return file_.Seek(1) ? Status<>::Ok() : ReadError();
}

bool TIMGLoader::TryReadRecord() {
  RecordLength = 0;
  RecordPos = 0;
  uint8_t length[2];
  if (!file_.ReadAll(length, 2)) return false;
  const size_t record_length = GetU16(length);
  if (!file_.ReadAll(RecordBuffer.data(), record_length)) return false;
  RecordLength = static_cast<int32_t>(record_length);
  return true;
}

Status<> TIMGLoader::ReadRecord() {
  return TryReadRecord() ? Status<>::Ok() : ReadError();
}

TIMGLoader::Block TIMGLoader::NextBlock() {
  const auto pos = static_cast<size_t>(RecordPos);
  ByteReader in(
      std::span<const uint8_t>(RecordBuffer).subspan(pos, static_cast<size_t>(RecordLength) - pos));
  Block block;
  block.hold = in.u8();
  block.start = in.u16();
  const uint16_t data_length = in.u16();
  if (!in.ok()) {
    // Fewer than 5 bytes left: no block header fits, so the rest of the record is skipped.
    RecordPos = RecordLength;
    return {};
  }
  // A block whose data runs past the end of its record keeps only the codes inside the record.
  block.codes = in.sub(data_length).data();
  RecordPos += static_cast<int32_t>(5 + block.codes.size());
  return block;
}

void TIMGLoader::DecodeBlock() {
  const Block block = NextBlock();
  HoldCount = block.hold;
  // Computed in 64 bits: the frame size may reach 2^31-1 in each direction.
  const uint64_t area =
      std::min<uint64_t>(Output.size(), static_cast<uint64_t>(std::max(Width, 0)) *
                                            static_cast<uint64_t>(std::max(Height, 0)));
  uint64_t at = block.start;
  ByteReader codes(block.codes);
  // Runs that reach past the end of the frame (also a start offset past it) are clipped there:
  // the part inside the frame is drawn, the rest is dropped, and the hold count stands.
  while (codes.remaining() > 0 && at < area) {
    const uint8_t code = codes.u8();
    const size_t run = code < 0xC0 ? (code >> 6) + 1 : codes.u8();
    // A two-byte code whose count lies past the block's end is dropped.
    if (!codes.ok()) break;
    const size_t inside = static_cast<size_t>(std::min<uint64_t>(run, area - at));
    std::memset(Output.data() + at, code & 0x3F, inside);
    at += run;
  }
}

Status<> TIMGLoader::ReadError() const {
  if (file_.Failed()) return Status<>::Error(file_.Error());
  return Status<>::Error(
      FormatText(Tr("Ошибка чтения файла %s: файл кончается раньше времени"), SourceName.c_str()));
}

}  // namespace zorvan
