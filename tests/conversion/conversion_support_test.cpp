/*
 * Checks what ConvertFile reports when it ends normally, is refused, or meets a library file that
 * fails. The first test runs a table of sources, each row preparing its own folder and
 * ScriptedHost before the conversion, and compares the result with the library on disk. The second
 * gives the host a library file factory that shares a LibraryFileFaults object with the test, so
 * that a row can make a chosen write or the close fail. It then checks the error's kind, its
 * wording and the fate of an older library, and ends with the kinds of two refusals.
 */
#include "conversion/conversion_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "flic_fixture.h"
#include "support/failing_library_file.h"

namespace zorvan {
namespace {

using testing::NumberedFlic;
using testing::ScriptedHost;
using testing::TempDir;

// Every way a conversion can end without an error, and what its result says.
TEST(ConversionResult, EachEndingSaysWhatHappened) {
  struct Case {
    const char* what;
    const char* source;
    // Called once the host exists and before the conversion starts, so it can change settings,
    // callbacks and answers as well as write files.
    std::function<void(const TempDir&, ScriptedHost&)> prepare;
    ConversionEnd end;
    uint32_t frames;
    bool library;        // a library was created
    const char* reason;  // the reason begins with this
    bool shown;
  };
  auto flic = [](NumberedFlic f = {}) {
    return [f](const TempDir& dir, ScriptedHost&) { f.WriteTo(dir.file("walk.flc")); };
  };
  NumberedFlic bad_frame;
  bad_frame.bad_frame = 4;
  NumberedFlic bad_first_frame;
  // Index 0 means that nothing is stored before the failure. The reason counts from 1, so the same
  // frame is called 1 in the row that expects a refusal.
  bad_first_frame.bad_frame = 0;
  // A library that was there before the conversion.
  auto over_a_library = [](std::function<void(const TempDir&, ScriptedHost&)> prepare) {
    // The inner prepare is held by value, because this function is stored in the table and called
    // later from the loop.
    return [prepare](const TempDir& dir, ScriptedHost& host) {
      prepare(dir, host);
      testing::WriteFileBytes(dir.file("walk.KDX"), {1});
    };
  };
  const Case cases[] = {
      {"every frame stored", "walk.flc", flic(), ConversionEnd::Done, 11, true, "", false},
      {"bad frame", "walk.flc", flic(bad_frame), ConversionEnd::Failed, 4, true, "Плохой кадр",
       true},
      {"cancelled after frame 3", "walk.flc",
       [](const TempDir& dir, ScriptedHost& host) {
         NumberedFlic{}.WriteTo(dir.file("walk.flc"));
         host.on_progress = [](ScriptedHost& h, int32_t at) {
           if (at == 2) h.control.CancelRequested = true;
         };
       },
       ConversionEnd::Cancelled, 4, true, "Преобразование прервано", false},
      // An empty library never takes the place of one that holds frames.
      {"bad first frame", "walk.flc", flic(bad_first_frame), ConversionEnd::Failed, 0, true,
       "Плохой кадр", true},
      {"bad first frame over a library", "walk.flc", over_a_library(flic(bad_first_frame)),
       ConversionEnd::Refused, 0, false, "Плохой кадр 1", false},
      {"bad frame over a library", "walk.flc", over_a_library(flic(bad_frame)),
       ConversionEnd::Failed, 4, true, "Плохой кадр", true},
      // Unless the user chose to write no frame: the empty library is what was asked for.
      {"no frames written over a library", "walk.flc",
       over_a_library([](const TempDir& dir, ScriptedHost& host) {
         NumberedFlic{}.WriteTo(dir.file("walk.flc"));
         // The source is a good FLIC, so the 0 frames expected here come from this setting and not
         // from a decoding failure.
         host.settings.SetWriteFrames(false);
       }),
       ConversionEnd::Done, 0, true, "", false},
      {"not a FLIC", "walk.flc",
       [](const TempDir& dir, ScriptedHost&) {
         testing::WriteFileBytes(dir.file("walk.flc"), {'h', 'i'});
       },
       ConversionEnd::Refused, 0, false, "Плохой флик", true},
      {"not an IMG", "walk.img",
       [](const TempDir& dir, ScriptedHost&) {
         testing::WriteFileBytes(dir.file("walk.img"), {'h', 'i'});
       },
       ConversionEnd::Refused, 0, false, "IMG файл не известного формата", false},
      {"no numbered pictures", "walk0000.bmp", [](const TempDir&, ScriptedHost&) {},
       ConversionEnd::Refused, 0, false, "Не удалось открыть файл", false},
      {"replace declined", "walk.flc",
       [](const TempDir& dir, ScriptedHost& host) {
         NumberedFlic{}.WriteTo(dir.file("walk.flc"));
         testing::WriteFileBytes(dir.file("walk.KDX"), {1});
         // Turns down the replacement, so the one-byte library written above must come through
         // unchanged.
         host.answer_ok = false;
       },
       ConversionEnd::Refused, 0, false, "Библиотека KDX", true},
      {"library cannot be created", "walk.flc",
       [](const TempDir& dir, ScriptedHost&) {
         NumberedFlic{}.WriteTo(dir.file("walk.flc"));
         // A folder in the library's place: the file cannot be made there, whoever runs this.
         std::filesystem::create_directory(dir.file("walk.KDX"));
       },
       ConversionEnd::Refused, 0, false, "Не удалось создать библиотеку KDX", false},
      {"an icon", "walk.ico", [](const TempDir&, ScriptedHost&) {}, ConversionEnd::Refused, 0,
       false, "Это рисунок", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each row keeps a walk.KDX made by one row from being taken for an older
    // library in the next.
    TempDir dir;
    ScriptedHost host(dir.file(c.source));
    c.prepare(dir, host);
    const std::string library = dir.file("walk.KDX");
    const bool library_before = std::filesystem::is_regular_file(library);
    // Read before ConvertFile runs, because a conversion that replaces the library leaves nothing
    // to compare with.
    const std::vector<uint8_t> before =
        library_before ? testing::ReadFileBytes(library) : std::vector<uint8_t>{};
    const ConversionResult r = ConvertFile(host, host.Job());
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.ok(), c.end == ConversionEnd::Done);
    EXPECT_EQ(r.frames_stored, c.frames);
    EXPECT_EQ(r.library_path, c.library ? dir.file("walk.KDX") : "");
    EXPECT_EQ(r.reason.rfind(c.reason, 0), 0u) << r.reason;
    if (c.end == ConversionEnd::Done) {
      EXPECT_EQ(r.reason, "");
    }
    EXPECT_EQ(r.reason_shown, c.shown);
    if (!c.library && library_before) {
      EXPECT_EQ(testing::ReadFileBytes(library), before) << "the library before was replaced";
      EXPECT_NE(r.reason.find("не заменена"), std::string::npos) << r.reason;
    }
    if (c.library && library_before) {
      // The old file held a single byte, so reading back 4 frames, or 0 where writing frames is
      // off, shows that the new library took its place.
      EXPECT_EQ(testing::ReadBackLibrary(library).count(), c.frames) << "the library was kept";
    }
  }
}

// An error ends a conversion with its kind and with what became of the library: a library that
// would replace an older one is dropped after a failed write, and the reason says so.
TEST(ConversionResult, ErrorsEndWithTheirKindAndWhatBecameOfTheLibrary) {
  // Each row sets one fault, either a write number or the close, so the reason can be traced to
  // that fault alone.
  struct Case {
    const char* what;
    bool over_a_library;
    int fail_write_at;  // 0: none
    bool fail_close;
    FailureKind kind;
    const char* reason;  // the reason begins with this
    // Looked for anywhere in the reason, since the fate of the library is told after the opening
    // words.
    const char* note;    // and holds this
  } cases[] = {
      {"a failed write", false, 5, false, FailureKind::LibraryWrite,
       "Ошибка записи в библиотеку KDX", ""},
      {"a failed write over a library", true, 5, false, FailureKind::LibraryWrite,
       "Ошибка записи в библиотеку KDX", "прежняя осталась как была"},
      {"a failed close", false, 0, true, FailureKind::LibraryWrite,
       "Ошибка закрытия библиотеки KDX", "библиотека не сохранена"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // A good source leaves the library file as the one thing made to fail.
    NumberedFlic{}.WriteTo(dir.file("walk.flc"));
    if (c.over_a_library) testing::WriteFileBytes(dir.file("walk.KDX"), {1});
    // The factory is handed this same object through the shared pointer. The faults are set before
    // ConvertFile runs, so they are in place when the library is opened.
    auto faults = std::make_shared<testing::LibraryFileFaults>();
    faults->fail_write_at = c.fail_write_at;
    faults->fail_close = c.fail_close;
    ScriptedHost host(dir.file("walk.flc"));
    host.library_files = testing::FailingLibraryFileFactory(faults);
    // The failure has to come back as a result: nothing here catches an exception, so one that
    // escaped would fail the test.
    const ConversionResult r = ConvertFile(host, host.Job());
    EXPECT_EQ(r.end, ConversionEnd::Error);
    EXPECT_FALSE(r.ok());
    // A failed close has the same kind as a failed write, and the reason is what tells the two
    // apart.
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.reason.rfind(c.reason, 0), 0u) << r.reason;
    EXPECT_NE(r.reason.find(c.note), std::string::npos) << r.reason;
    // Told as errors are, without frames or a library of its own.
    EXPECT_EQ(r.frames_stored, 0u);
    EXPECT_EQ(r.library_path, "");
    // The count must be 0 after an error too. A conversion that raised it and broke off without
    // lowering it again would be caught here.
    EXPECT_EQ(host.control.RunningCount, 0);
    if (c.over_a_library) {
      // The byte written before the conversion must still be the whole file, which shows that the
      // partly written library did not replace it.
      EXPECT_EQ(testing::ReadFileBytes(dir.file("walk.KDX")), std::vector<uint8_t>{1});
    }
  }
  // The refusals say their kind too.
  const std::pair<const char*, FailureKind> refusals[] = {{"walk.ico", FailureKind::CannotOpen},
                                                          {"", FailureKind::NotStarted}};
  for (const auto& [name, kind] : refusals) {
    TempDir dir;
    // A name without characters is passed on as an empty path, not as one built from the folder.
    // No source is written for either name.
    ScriptedHost host(*name ? dir.file(name) : std::string());
    EXPECT_EQ(ConvertFile(host, host.Job()).kind, kind) << name;
  }
}

}  // namespace
}  // namespace zorvan
