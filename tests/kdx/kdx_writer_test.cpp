#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <tuple>

#include "common/zorvan_error.h"
#include "conversion/settings_for_writer.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_saver.h"
#include "kdx_test_util.h"
#include "support/failing_library_file.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::FixUpCount;
using testing::OpenWriter;
using testing::ReadFileBytes;
using testing::ReplaceQuestion;
using testing::StoreFrame;
using testing::TempDir;
using testing::U16At;
using testing::U32At;

// What a write was refused for; nothing when it was not.
template <typename T>
std::optional<WriteFailure> Failure(const Result<T, WriteError>& written) {
  if (written.ok()) return std::nullopt;
  return written.error.failure;
}

const Bytes kExample = {42, 42, 42, 42, 42, 42, 42, 63, 63, 0, 0, 0, 12, 5, 5, 5, 5, 5};

// A 6 x 3 frame that differs from every other seed.
Bytes Frame(uint8_t seed) {
  Bytes f(18);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>((seed * 7 + i / 4) % 64);
  return f;
}

class KdxWriterTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& name = "walk.flc") { return dir.file(name); }
  Bytes Library(const std::string& name = "walk.KDX") { return ReadFileBytes(dir.file(name)); }

  TempDir dir;
  ConversionSettings settings;
  SettingsForWriter writer_settings{settings};
};

TEST_F(KdxWriterTest, ElevenAnnouncedSixStored) {
  {
    auto w = OpenWriter(writer_settings, Source(), 11, 6, 3);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->AnnouncedCount(), 11u);
    ASSERT_TRUE(StoreFrame(*w, kExample));
    for (uint8_t i = 1; i < 6; ++i) ASSERT_TRUE(StoreFrame(*w, Frame(i)));
    ASSERT_TRUE(FixUpCount(*w));
  }
  const Bytes file = Library();
  const Bytes header = {'K', 'D', 'X', 'S', 'P', 'R',  'I',  'T',  'E',  'A', 'R',
                        'C', 'H', 'I', 'V', 'E', 0x0D, 0x0A, 0x1A, 0xC9, 6,   0,
                        0,   0,   0,   0,   0,   0,    0,    0,    0,    0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), header);
  // The first record sits behind all 11 reserved slots, and is the worked example.
  EXPECT_EQ(U32At(file, 32 + 12), 208u);
  EXPECT_EQ(U16At(file, 32 + 10), 7u);
  EXPECT_EQ(Bytes(file.begin() + 208, file.begin() + 219),
            (Bytes{6, 0, 3, 0, 0xAA, 0x07, 0x7F, 0xC0, 0x0C, 0x85, 0x05}));
  // The slots 6-10 were never written.
  EXPECT_EQ(Bytes(file.begin() + 32 + 16 * 6, file.begin() + 208), Bytes(16 * 5, 0));

  const testing::DecodedLibrary lib = DecodeAll(file);
  ASSERT_EQ(lib.frames.size(), 6u);
  uint32_t offset = 208;
  for (uint16_t i = 0; i < 6; ++i) {
    const KdxDirectoryEntry& e = lib.info.Entries[i];
    EXPECT_EQ(Bytes(e.Name, e.Name + 8), Bytes({'W', 'A', 'L', 'K', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(e.FrameIndex, i);
    EXPECT_EQ(e.DataOffset, offset);
    offset += 4 + e.CodeLength;
    EXPECT_EQ(lib.frames[i].Pixels, i == 0 ? kExample : Frame(static_cast<uint8_t>(i)));
  }
  EXPECT_EQ(file.size(), offset);
}

TEST_F(KdxWriterTest, NoFramesLeavesOnlyTheHeader) {
  {
    auto w = OpenWriter(writer_settings, Source(), 5, 6, 3);
    ASSERT_TRUE(w);
    ASSERT_TRUE(FixUpCount(*w));
  }
  const Bytes file = Library();
  EXPECT_EQ(file.size(), 32u);
  EXPECT_EQ(U16At(file, 20), 0u);
}

TEST_F(KdxWriterTest, OnePixelFrame) {
  {
    auto w = OpenWriter(writer_settings, Source(), 1, 1, 1);
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, {7}));
    EXPECT_EQ(w->Entry().CodeLength, 1u);
  }
  const Bytes file = Library();
  EXPECT_EQ(Bytes(file.begin() + 48, file.end()), (Bytes{1, 0, 1, 0, 7}));
}

TEST_F(KdxWriterTest, RepeatsShareTheLastStoredRecord) {
  const Bytes a = Frame(1), b = Frame(2);
  Bytes a_outside = a;  // differs from a only in the masked bits and outside the window
  a_outside[0] |= 0x40;
  a_outside[17] = 33;
  struct Case {
    std::vector<Bytes> frames;
    bool duplicate;
    std::vector<int> record_of_entry;  // which stored record each entry points at
    std::vector<Bytes> records;
  };
  const Case cases[] = {
      {{a, a}, false, {0, 0}, {a}},
      {{a, a}, true, {0, 1}, {a, a}},
      {{a, a, b, a}, false, {0, 0, 1, 2}, {a, b, a}},
      {{a, a_outside, a}, false, {0, 0, 0}, {a}},
  };
  settings.SetFrameSizeMode(3);
  settings.SetCustomWidth(6);
  settings.SetCustomHeight(2);  // the last row lies outside the window
  for (const Case& c : cases) {
    {
      auto w = OpenWriter(writer_settings, Source(), int64_t(c.frames.size()), 6, 3,
                          [](const std::string&, const std::string&) { return true; });
      ASSERT_TRUE(w);
      for (const Bytes& f : c.frames) ASSERT_TRUE(StoreFrame(*w, f, c.duplicate));
    }
    const Bytes file = Library();
    const testing::DecodedLibrary lib = DecodeAll(file);
    ASSERT_EQ(lib.frames.size(), c.frames.size());
    // Records in file order, each with the window it holds.
    std::vector<uint32_t> record_offsets;
    for (const KdxDirectoryEntry& e : lib.info.Entries) record_offsets.push_back(e.DataOffset);
    std::sort(record_offsets.begin(), record_offsets.end());
    record_offsets.erase(std::unique(record_offsets.begin(), record_offsets.end()),
                         record_offsets.end());
    ASSERT_EQ(record_offsets.size(), c.records.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const KdxDirectoryEntry& e = lib.info.Entries[i];
      EXPECT_EQ(e.DataOffset, record_offsets[size_t(c.record_of_entry[i])]) << "entry " << i;
      EXPECT_EQ(lib.frames[i].Pixels, Bytes(c.records[size_t(c.record_of_entry[i])].begin(),
                                            c.records[size_t(c.record_of_entry[i])].begin() + 12))
          << "entry " << i;
    }
    // The last record ends the file: nothing else was written.
    const KdxDirectoryEntry& last =
        *std::max_element(lib.info.Entries.begin(), lib.info.Entries.end(),
                          [](auto& x, auto& y) { return x.DataOffset < y.DataOffset; });
    EXPECT_EQ(file.size(), last.DataOffset + 4u + last.CodeLength);
  }
}

TEST_F(KdxWriterTest, WriteRepeatPointsAtTheLastRecord) {
  {
    auto w = OpenWriter(writer_settings, Source(), 3, 6, 3);
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, Frame(1)));
    ASSERT_TRUE(w->Repeat().ok());
    ASSERT_TRUE(w->Repeat().ok());
  }
  const testing::DecodedLibrary lib = DecodeAll(Library());
  ASSERT_EQ(lib.frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lib.info.Entries[i].FrameIndex, i);
    EXPECT_EQ(lib.info.Entries[i].DataOffset, 32u + 48u);
    EXPECT_EQ(lib.frames[i].Pixels, Frame(1));
  }
}

TEST_F(KdxWriterTest, StartPositionEditMovesTheWindowFromTheNextFrame) {
  settings.SetStartX(2);
  settings.SetStartY(1);
  settings.SetFrameSizeMode(3);
  settings.SetCustomWidth(2);
  settings.SetCustomHeight(1);
  const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 4 x 3
  {
    auto w = OpenWriter(writer_settings, Source(), 10, 4, 3);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->StartX(), 2);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(StoreFrame(*w, source, true));
    // The dialog's edits reach the running writer through the link.
    settings.SetStartX(3);
    settings.SetStartY(2);
    EXPECT_EQ(w->StartX(), 3);
    EXPECT_EQ(w->StartY(), 2);
    for (int i = 6; i < 10; ++i) ASSERT_TRUE(StoreFrame(*w, source, true));
  }
  const testing::DecodedLibrary lib = DecodeAll(Library());
  ASSERT_EQ(lib.frames.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(lib.frames[i].Pixels, i < 6 ? Bytes({2, 3}) : Bytes({7, 8})) << i;
  }
}

TEST_F(KdxWriterTest, NestedWritersStackTheirLinks) {
  EXPECT_FALSE(settings.CurrentStartPositionLink().IsSet());
  {
    TKDXSaver outer(writer_settings, nullptr, 1, 4, 4);
    EXPECT_TRUE(settings.CurrentStartPositionLink().IsSet());
    {
      TKDXSaver inner(writer_settings, nullptr, 1, 4, 4);
      settings.SetStartY(2);
      EXPECT_EQ(inner.StartY(), 2);
      EXPECT_EQ(outer.StartY(), 1);
      settings.SetStartX(3);
      EXPECT_EQ(inner.StartX(), 3);
      EXPECT_EQ(outer.StartX(), 1);
    }
    EXPECT_TRUE(settings.CurrentStartPositionLink().IsSet());
    settings.SetStartY(4);
    EXPECT_EQ(outer.StartY(), 4);
  }
  EXPECT_FALSE(settings.CurrentStartPositionLink().IsSet());
}

TEST_F(KdxWriterTest, FrameSizeFromTheSettings) {
  struct Case {
    int32_t mode;
    uint16_t width, height;
  };
  settings.SetCustomWidth(33);
  settings.SetCustomHeight(44);
  for (const Case& c :
       {Case{0, 128, 64}, Case{1, 128, 7}, Case{2, 300, 7}, Case{3, 33, 44}, Case{-1, 128, 7}}) {
    settings.SetFrameSizeMode(c.mode);
    TKDXSaver w(writer_settings, nullptr, 1, 300, 7);
    EXPECT_EQ(w.FrameWidth(), c.width) << c.mode;
    EXPECT_EQ(w.FrameHeight(), c.height) << c.mode;
    EXPECT_EQ(w.FrameBuffer().size(), 300u * 7);
    EXPECT_EQ(KdxWriterProbe::CodesSize(w), size_t{c.width} * c.height);
    EXPECT_EQ(KdxWriterProbe::PreviousCodesSize(w), KdxWriterProbe::CodesSize(w));
  }
}

TEST_F(KdxWriterTest, FrameSizeBeyondTheFormatIsRefusedBeforeAnyFile) {
  struct Case {
    int32_t mode, width, height;
    const char* message;
  };
  const Case cases[] = {
      {2, 65536, 1, "Размер кадра 65536 x 1 больше допустимого для KDX (65535)"},
      {2, 1, 70000, "Размер кадра 1 x 70000 больше допустимого для KDX (65535)"},
      {0, 70000, 10, "Размер кадра 70000 x 10 больше допустимого для KDX (65535)"},
      {2, -1, 5, "Недопустимый размер кадра -1 x 5"},
  };
  for (const Case& c : cases) {
    settings.SetFrameSizeMode(c.mode);
    try {
      TKDXSaver w(writer_settings, nullptr, 1, c.width, c.height);
      ADD_FAILURE() << "accepted " << c.width << " x " << c.height;
    } catch (const ZorvanError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(settings.CurrentStartPositionLink().IsSet());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The largest size the format holds is taken.
  settings.SetFrameSizeMode(0);
  EXPECT_NO_THROW(TKDXSaver(writer_settings, nullptr, 1, 65535, 1));
}

TEST_F(KdxWriterTest, FrameCountIsHeldToSixteenBits) {
  for (auto [given, held] : {std::pair<int64_t, uint16_t>{70000, 65535}, {65535, 65535}, {-3, 0}}) {
    auto w = OpenWriter(writer_settings, Source(), given, 1, 1,
                        [](const std::string&, const std::string&) { return true; });
    ASSERT_TRUE(w);
    EXPECT_EQ(w->FrameCount(), held);
    EXPECT_EQ(w->AnnouncedCount(), held);
    EXPECT_EQ(KdxWriterProbe::NextOffset(*w), 32 + 16 * int64_t{held});
    if (held == 65535) {
      // The last slot holds a frame; there is none after it.
      KdxWriterProbe::SetFramesStored(*w, 65534);
      ASSERT_TRUE(StoreFrame(*w, {9}));
      EXPECT_EQ(w->Entry().DataOffset, 32u + 16u * 65535);
      EXPECT_EQ(Failure(w->Store(false)), WriteFailure::DirectoryFull);
    }
    w.reset();
    const Bytes file = Library();
    EXPECT_EQ(U16At(file, 20), held);
    if (held == 65535) {
      EXPECT_EQ(U32At(file, 32 + 16 * 65534 + 12), 32u + 16u * 65535);
    }
  }
}

TEST_F(KdxWriterTest, NoEntryBeyondTheAnnouncedDirectory) {
  auto w = OpenWriter(writer_settings, Source(), 2, 6, 3);
  ASSERT_TRUE(w);
  ASSERT_TRUE(StoreFrame(*w, Frame(1)));
  ASSERT_TRUE(StoreFrame(*w, Frame(2)));
  const int64_t next = KdxWriterProbe::NextOffset(*w);
  EXPECT_EQ(Failure(w->Store(false)), WriteFailure::DirectoryFull);
  EXPECT_EQ(Failure(w->Repeat()), WriteFailure::DirectoryFull);
  EXPECT_EQ(KdxWriterProbe::NextOffset(*w), next);
  EXPECT_EQ(w->FramesStored(), 2u);
  // A later header never claims more entries than were reserved.
  ASSERT_TRUE(KdxWriterProbe::WriteHeaderCounting(*w, 3).ok());
  w.reset();
  const Bytes file = Library();
  EXPECT_EQ(file.size(), size_t(next));
  EXPECT_EQ(DecodeAll(file).frames.size(), 2u);
}

TEST_F(KdxWriterTest, CodesLongerThanTheFormatHoldsAreNotStored) {
  Bytes busy(300 * 300);
  for (size_t i = 0; i < busy.size(); ++i) busy[i] = static_cast<uint8_t>(i % 2);
  auto w = OpenWriter(writer_settings, Source(), 3, 300, 300);
  ASSERT_TRUE(w);
  ASSERT_TRUE(StoreFrame(*w, Bytes(300 * 300, 5)));
  const KdxDirectoryEntry before = w->Entry();
  const int64_t next = KdxWriterProbe::NextOffset(*w);
  std::copy(busy.begin(), busy.end(), w->FrameBuffer().begin());
  EXPECT_EQ(Failure(w->Store(false)), WriteFailure::CodesTooLong);
  EXPECT_EQ(KdxWriterProbe::NextOffset(*w), next);
  EXPECT_EQ(w->Entry().CodeLength, before.CodeLength);
  EXPECT_EQ(w->Entry().DataOffset, before.DataOffset);
  // The writer goes on as if the frame had not been offered.
  ASSERT_TRUE(StoreFrame(*w, Bytes(300 * 300, 6)));
  ASSERT_TRUE(FixUpCount(*w));
  w.reset();
  const testing::DecodedLibrary lib = DecodeAll(Library());
  ASSERT_EQ(lib.frames.size(), 2u);
  EXPECT_EQ(lib.frames[1].Pixels, Bytes(300 * 300, 6));
}

TEST_F(KdxWriterTest, NoRecordBeyondFourGibibytes) {
  auto w = OpenWriter(writer_settings, Source(), 2, 6, 3);
  ASSERT_TRUE(w);
  ASSERT_TRUE(StoreFrame(*w, Frame(1)));
  const KdxDirectoryEntry before = w->Entry();
  // As if the library had grown to just below 4 GiB: this record would end past it.
  KdxWriterProbe::SetNextOffset(*w, int64_t{UINT32_MAX} - 5);
  const Bytes frame = Frame(2);
  std::copy(frame.begin(), frame.end(), w->FrameBuffer().begin());
  EXPECT_EQ(Failure(w->Store(false)), WriteFailure::FileTooLarge);
  EXPECT_EQ(w->FramesStored(), 1u);
  EXPECT_EQ(w->Entry().DataOffset, before.DataOffset);
  w.reset();
  EXPECT_EQ(Library().size(), 32u + 32u + 4u + before.CodeLength);
}

TEST(KdxNames, LibraryPathAndEntryName) {
  struct Case {
    std::string source, library, entry;
  };
  const Case cases[] = {
      {"/tmp/x/walk.flc", "/tmp/x/walk.KDX", "WALK    "},
      {"animation.flc", "animation.KDX", "ANIMATIO"},
      {"dir.v2/noext", "dir.v2/noext.KDX", "NOEXT   "},
      {"a.b.flc", "a.b.KDX", "A.B     "},
      {"Mixed_9.fli", "Mixed_9.KDX", "MIXED_9 "},
      {"x/.flc", "x/.KDX", "        "},
      // Windows-1251 bytes; Cyrillic letters keep their case.
      {"прогулка-длинная.flc", "прогулка-длинная.KDX", "\xEF\xF0\xEE\xE3\xF3\xEB\xEA\xE0"},
      {"Кот.flc", "Кот.KDX", "\xCA\xEE\xF2     "},
      {"ab日本.flc", "ab日本.KDX", "AB??    "},
      {"a\xFF\xE2\x82z.flc", "a\xFF\xE2\x82z.KDX", "A???Z   "},  // broken UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KdxLibraryPath(c.source), c.library);
    const std::array<uint8_t, 8> name = KdxEntryName(c.library);
    EXPECT_EQ(std::string(name.begin(), name.end()), c.entry) << c.source;
  }
}

TEST_F(KdxWriterTest, OpenLibraryNamesTheLibraryBesideItsSourceAsOnDisk) {
  for (auto [source, handed_back, entry] :
       {std::tuple<std::string, std::string, std::string>{"walk.flc", "walk.KDX", "WALK    "},
        {"кот.flc", "кот.KDX", "\xEA\xEE\xF2     "}}) {
    {
      TKDXSaver w(writer_settings, nullptr, 1, 1, 1);
      const auto opened = w.OpenLibrary(dir.file(source));
      ASSERT_TRUE(opened.ok());
      EXPECT_EQ(*opened.value, dir.file(handed_back));
      EXPECT_EQ(std::string(w.Entry().Name, w.Entry().Name + 8), entry);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / KdxLibraryPath(source)));
  }
}

TEST_F(KdxWriterTest, ReplacingAnExistingLibraryIsAsked) {
  const Bytes old_library = {'o', 'l', 'd', 0, 1, 2, 3};
  testing::WriteFileBytes(dir.file("walk.KDX"), old_library);
  ReplaceQuestion question;
  {
    auto w = std::make_unique<TKDXSaver>(writer_settings, question.Fn(), 1, 6, 3);
    EXPECT_EQ(Failure(w->OpenLibrary(Source())), WriteFailure::ReplaceDeclined);
  }
  EXPECT_EQ(question.asked, 1);
  EXPECT_EQ(question.text, dir.file("walk.KDX") + "\r\nФайл уже существует.");
  EXPECT_EQ(question.caption, "Подтверждение замены файла");
  EXPECT_EQ(Library(), old_library);

  // No one to ask: the library stays.
  EXPECT_FALSE(OpenWriter(writer_settings, Source(), 1, 6, 3, nullptr));
  EXPECT_EQ(Library(), old_library);

  question.answer = true;
  {
    auto w = OpenWriter(writer_settings, Source(), 1, 6, 3, question.Fn());
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, kExample));
  }
  EXPECT_EQ(question.asked, 2);
  EXPECT_EQ(DecodeAll(Library()).frames.at(0).Pixels, kExample);
}

TEST_F(KdxWriterTest, LibraryThatCannotBeCreated) {
  ReplaceQuestion question;
  {
    TKDXSaver w(writer_settings, question.Fn(), 1, 6, 3);
    const auto opened = w.OpenLibrary(dir.file("missing/walk.flc"));
    EXPECT_EQ(Failure(opened), WriteFailure::NotCreated);
    EXPECT_EQ(opened.error.reason, std::strerror(ENOENT));
  }
  auto faults = std::make_shared<testing::LibraryFileFaults>();
  faults->fail_create = true;
  EXPECT_FALSE(OpenWriter(writer_settings, Source(), 1, 6, 3, question.Fn(),
                          testing::FailingLibraryFileFactory(faults)));
  EXPECT_EQ(question.asked, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(KdxWriterTest, DestroyingClosesTheLibraryAndSwallowsAFailedClose) {
  {
    auto w = OpenWriter(writer_settings, Source(), 1, 6, 3);
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, kExample));
  }
  EXPECT_EQ(DecodeAll(Library()).frames.size(), 1u);
  auto faults = std::make_shared<testing::LibraryFileFaults>();
  faults->fail_close = true;
  {
    auto w = OpenWriter(writer_settings, dir.file("other.flc"), 1, 6, 3, nullptr,
                        testing::FailingLibraryFileFactory(faults));
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, kExample));
  }
  EXPECT_EQ(faults->closes, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.KDX")));
  // A writer whose library was never opened has nothing to close.
  { TKDXSaver w(writer_settings, nullptr, 1, 6, 3); }
}

}  // namespace
}  // namespace zorvan
