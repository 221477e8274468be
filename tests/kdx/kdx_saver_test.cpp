/*
 * Runs TKDXSaver on files in a temporary folder and reads the results back with the KDX reader. A
 * saver settles its frame size when constructed, OpenLibrary then creates the file, frames are
 * stored one by one, and Finish or the destructor closes it. Tests that rely on the destructor
 * therefore give the writer its own scope and look at the file after it. Injected failures come
 * from a LibraryFileFaults object that the test shares with the library file, so a fault can be
 * set between two calls.
 */
#include "kdx/kdx_saver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>

#include "common/zorvan_error.h"
#include "conversion/settings_for_writer.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_test_util.h"
#include "support/failing_library_file.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::Failure;
using testing::kExample;
using testing::LibraryFileFaults;
using testing::OpenWriter;
using testing::ReadFileBytes;
using testing::ReplaceQuestion;
using testing::StoreFrame;
using testing::TempDir;

// The base class supplies what the TEST_F bodies use without declaring: settings, writer_settings,
// dir, Source() and Library().
class KdxSaverTest : public testing::WriterFolderTest {};

// Shorter than a KDX header, so it cannot pass for a library the saver wrote.
const Bytes kOld = {'o', 'l', 'd'};

// Finish decides alone whether the library it wrote takes the place of what lay under its name.
TEST(KdxSaver, FinishKeepsOrDropsTheLibraryAndCountsWhatItStored) {
  const struct Case {
    const char* what;
    bool replaces;      // a file lay under the library's name
    int stored;         // frames stored
    bool left_out;      // the user chose not to write a frame
    bool failed_write;  // a write of the library failed after the frames stored
    // What KeptOldLibrary must report. It also decides whether the file is compared with kOld or
    // read as a library.
    bool kept_old;
  } cases[] = {
      {"a new library of no frame is a library", false, 0, false, false, false},
      {"frames replace the old library", true, 2, false, false, false},
      {"no frame by chance keeps the old one", true, 0, false, false, true},
      {"no frame by choice replaces it", true, 0, true, false, false},
      {"a failed write keeps the old one", true, 1, false, true, true},
      {"a failed write of a new library keeps its frames", false, 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string library = dir.file("walk.KDX");
    if (c.replaces) testing::WriteFileBytes(library, kOld);
    ConversionSettings settings;
    SettingsForWriter writer_settings{settings};
    auto faults = std::make_shared<LibraryFileFaults>();
    // The callback agrees to every replacement, so OpenLibrary succeeds over an old file too and
    // the decision is left to Finish. Four frames are announced but at most two stored, so the
    // count read back is right only if Finish corrects the header.
    TKDXSaver w(
        writer_settings, [](const std::string&, const std::string&) { return true; }, 4, 2, 1,
        testing::FailingLibraryFileFactory(faults));
    const auto opened = w.OpenLibrary(dir.file("walk.flc"));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened.value, library);
    for (int i = 0; i < c.stored; ++i) ASSERT_TRUE(testing::StoreFrame(w, {uint8_t(i), 7}));
    if (c.left_out) w.LeaveOut();
    if (c.failed_write) {
      // Faults are numbered from 1 and faults->writes is the number of writes so far, so this hits
      // the very next write. The refused frame must not be counted: FramesStored still has to
      // equal c.stored below.
      faults->fail_write_at = faults->writes + 1;
      EXPECT_FALSE(testing::StoreFrame(w, {9, 9}));
      EXPECT_TRUE(w.WriteFailed());
    }
    EXPECT_EQ(w.FramesStored(), uint32_t(c.stored));
    ASSERT_TRUE(w.Finish().ok());
    EXPECT_FALSE(w.LibraryOpen());
    EXPECT_EQ(w.KeptOldLibrary(), c.kept_old);
    ASSERT_TRUE(w.Finish().ok());  // once finished, nothing more happens
    const Bytes file = testing::ReadFileBytes(library);
    if (c.kept_old) {
      EXPECT_EQ(file, kOld);
      continue;
    }
    const auto info = ReadKdxLibrary(file);
    ASSERT_TRUE(info.ok()) << info.error;
    EXPECT_EQ(info.value->FrameCount, c.stored);
  }
}

// Unlike a failed frame write, which leaves a new library with the frames stored before it, a
// failure while finishing must leave no file at all. The saver counts as closed even so.
TEST(KdxSaver, AFailedFixUpOrCloseLeavesNothingUnderTheName) {
  for (const bool fail_close : {false, true}) {
    SCOPED_TRACE(fail_close ? "close" : "fix-up");
    testing::TempDir dir;
    ConversionSettings settings;
    SettingsForWriter writer_settings{settings};
    auto faults = std::make_shared<LibraryFileFaults>();
    TKDXSaver w(writer_settings, nullptr, 4, 2, 1, testing::FailingLibraryFileFactory(faults));
    ASSERT_TRUE(w.OpenLibrary(dir.file("walk.flc")).ok());
    ASSERT_TRUE(testing::StoreFrame(w, {1, 2}));
    if (fail_close) {
      faults->fail_close = true;
    } else {
      // One frame of the announced four is stored, so Finish has to go back and correct the count.
      // That seek is the next one after those already counted.
      faults->fail_seek_at = faults->seeks + 1;  // the header's
    }
    const WriteStatus finished = w.Finish();
    ASSERT_FALSE(finished.ok());
    // The failure kind tells the two stages apart, while the reason is passed on from the library
    // file unchanged.
    EXPECT_EQ(finished.error.failure, fail_close ? WriteFailure::NotClosed : WriteFailure::Io);
    EXPECT_EQ(finished.error.reason, testing::kInjectedFault);
    EXPECT_FALSE(w.LibraryOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.file("walk.KDX")));
  }
}

// Start positions count from 1. In the 4 x 3 source a 2 x 1 window at column 2, row 1 covers 2, 3;
// at column 3, row 2 it covers 7, 8. Frames already stored keep the old window, so the change
// shows from index 6 on.
TEST_F(KdxSaverTest, StartPositionEditMovesTheWindowFromTheNextFrame) {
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

// Constructing a saver is enough to link it to the settings; no library is opened here. Edits
// reach the innermost saver alone, so the outer one stays at 1, 1 while the inner one lives and
// receives them again once it is gone. This relies on savers being destroyed in the reverse order
// of their construction.
TEST_F(KdxSaverTest, NestedWritersStackTheirLinks) {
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
  // A link still set here would lead the next edit to a saver that no longer exists.
  EXPECT_FALSE(settings.CurrentStartPositionLink().IsSet());
}

TEST_F(KdxSaverTest, FrameSizeFromTheSettings) {
  struct Case {
    int32_t mode;
    uint16_t width, height;
  };
  settings.SetCustomWidth(33);
  settings.SetCustomHeight(44);
  // Expected sizes for a 300 x 7 source. Mode 2 takes the source's size, mode 3 the custom one,
  // and the unknown mode -1 gives the same as mode 1.
  for (const Case& c :
       {Case{0, 128, 64}, Case{1, 128, 7}, Case{2, 300, 7}, Case{3, 33, 44}, Case{-1, 128, 7}}) {
    settings.SetFrameSizeMode(c.mode);
    TKDXSaver w(writer_settings, nullptr, 1, 300, 7);
    EXPECT_EQ(w.FrameWidth(), c.width) << c.mode;
    EXPECT_EQ(w.FrameHeight(), c.height) << c.mode;
    // The frame buffer takes a whole source frame whatever the mode, since the window is cut from
    // it later.
    EXPECT_EQ(w.FrameBuffer().size(), 300u * 7);
    // One byte per pixel is enough for the codes: a short run of one to three pixels takes one
    // byte, and a long run takes two but covers at least four pixels. In mode 0 that is 128 * 64 =
    // 8192 bytes, more than the 2100 of the source.
    EXPECT_EQ(KdxWriterProbe::CodesSize(w), size_t{c.width} * c.height);
    EXPECT_EQ(KdxWriterProbe::PreviousCodesSize(w), KdxWriterProbe::CodesSize(w));
  }
}

TEST_F(KdxSaverTest, FrameSizeBeyondTheFormatIsRefusedBeforeAnyFile) {
  struct Case {
    int32_t mode, width, height;
    const char* message;
  };
  // A record stores width and height in two bytes each, hence the limit of 65535. The mode 0 case
  // shows that the source's own size is checked as well: that mode gave 128 x 64 above, yet 70000
  // x 10 is refused. A negative size has its own message.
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
      // Without this, a constructor that accepts the size would let the case pass unnoticed.
      ADD_FAILURE() << "accepted " << c.width << " x " << c.height;
    } catch (const ZorvanError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The destructor does not run for an object whose constructor throws, so a link set before the
    // size check would stay behind.
    EXPECT_FALSE(settings.CurrentStartPositionLink().IsSet());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The largest size the format holds is taken.
  settings.SetFrameSizeMode(0);
  EXPECT_NO_THROW(TKDXSaver(writer_settings, nullptr, 1, 65535, 1));
}

TEST(KdxNames, LibraryPathAndEntryName) {
  struct Case {
    std::string source, library, entry;
  };
  // Only the last dot of the file name starts the extension; a dot in a folder name does not
  // count. The entry name is the base name with ASCII letters in upper case, cut or padded with
  // spaces to 8 bytes. Cutting comes after the conversion to Windows-1251, so eight Cyrillic
  // letters fit although they take 16 bytes in UTF-8. A character outside that code page becomes
  // one question mark, and so does each broken byte.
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

TEST_F(KdxSaverTest, OpenLibraryNamesTheLibraryBesideItsSourceAsOnDisk) {
  for (auto [source, handed_back, entry] :
       {std::tuple<std::string, std::string, std::string>{"walk.flc", "walk.KDX", "WALK    "},
        {"кот.flc", "кот.KDX", "\xEA\xEE\xF2     "}}) {
    {
      TKDXSaver w(writer_settings, nullptr, 1, 1, 1);
      const auto opened = w.OpenLibrary(dir.file(source));
      ASSERT_TRUE(opened.ok());
      EXPECT_EQ(*opened.value, dir.file(handed_back));
      // The entry name is already in place once the library is open, before a frame is stored.
      EXPECT_EQ(std::string(w.Entry().Name, w.Entry().Name + 8), entry);
    }
    // No frame was stored, yet the file stays, because there was no older library to keep instead.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / KdxLibraryPath(source)));
  }
}

TEST_F(KdxSaverTest, ReplacingAnExistingLibraryIsAsked) {
  const Bytes old_library = {'o', 'l', 'd', 0, 1, 2, 3};
  testing::WriteFileBytes(dir.file("walk.KDX"), old_library);
  // Answers no until told otherwise, and records how often and with what text it was asked.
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
  // Two, not three: the attempt without a question never reached this object.
  EXPECT_EQ(question.asked, 2);
  EXPECT_EQ(DecodeAll(Library()).frames.at(0).Pixels, kExample);
}

TEST_F(KdxSaverTest, LibraryThatCannotBeCreated) {
  ReplaceQuestion question;
  {
    TKDXSaver w(writer_settings, question.Fn(), 1, 6, 3);
    // The folder does not exist, so the system refuses to create the file, and its own error text
    // must come through as the reason.
    const auto opened = w.OpenLibrary(dir.file("missing/walk.flc"));
    EXPECT_EQ(Failure(opened), WriteFailure::NotCreated);
    EXPECT_EQ(opened.error.reason, std::strerror(ENOENT));
  }
  auto faults = std::make_shared<testing::LibraryFileFaults>();
  faults->fail_create = true;
  EXPECT_FALSE(OpenWriter(writer_settings, Source(), 1, 6, 3, question.Fn(),
                          testing::FailingLibraryFileFactory(faults)));
  // Nothing lay under either name, so there was nothing to ask about, and the failed attempts must
  // leave no file behind.
  EXPECT_EQ(question.asked, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(KdxSaverTest, DestroyingClosesTheLibraryAndSwallowsAFailedClose) {
  {
    auto w = OpenWriter(writer_settings, Source(), 1, 6, 3);
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, kExample));
  }
  EXPECT_EQ(DecodeAll(Library()).frames.size(), 1u);
  auto faults = std::make_shared<testing::LibraryFileFaults>();
  // A destructor has no way to return the failure, so the test looks at its traces: close is tried
  // exactly once, and the library that could not be closed is gone, just as after a failed Finish.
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
