/*
 * Runs ConvertFile over a table of small sources and checks the returned ConversionResult against
 * what is then on disk. For each row the loop makes a folder and a ScriptedHost, lets the row's
 * prepare step write files and script the host, notes the bytes of a library already there, and
 * converts. That order matters: notes taken before prepare would miss the old library, and notes
 * taken after the conversion could not show that it was left alone. Rows differ in how the
 * conversion ends, how many frames are stored and whether the reason counts as shown.
 */
#include "conversion/conversion_result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "flic_fixture.h"

namespace zorvan {
namespace {

using testing::NumberedFlic;
using testing::ScriptedHost;
using testing::TempDir;

// Every way a conversion can end without an error being raised, and what its result says.
TEST(ConversionResult, EachEndingSaysWhatHappened) {
  struct Case {
    const char* what;
    const char* source;
    std::function<void(const TempDir&, ScriptedHost&)> prepare;
    ConversionEnd end;
    uint32_t frames;
    // False goes with 0 frames throughout the table, but true can go with 0 as well: a bad first
    // frame with no older library leaves an empty one.
    bool library;        // a library was created
    const char* reason;  // the reason begins with this
    bool shown;
  };
  // The returned function keeps its own copy of f, since the loop calls it after the argument is
  // gone.
  auto flic = [](NumberedFlic f = {}) {
    return [f](const TempDir& dir, ScriptedHost&) { f.WriteTo(dir.file("walk.flc")); };
  };
  NumberedFlic bad_frame;
  // Counted from 0, so frames 0 to 3 are stored before the bad one and the rows expect 4.
  bad_frame.bad_frame = 4;
  NumberedFlic bad_first_frame;
  bad_first_frame.bad_frame = 0;
  // A library that was there before the conversion.
  auto over_a_library = [](std::function<void(const TempDir&, ScriptedHost&)> prepare) {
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
           // Position 2 is the third frame, yet the row expects 4: one more frame is stored before
           // the request ends the conversion.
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
    TempDir dir;
    ScriptedHost host(dir.file(c.source));
    c.prepare(dir, host);
    const std::string library = dir.file("walk.KDX");
    // A folder at this path, as in the row where the library cannot be created, does not count as
    // a library, so no bytes are read from it.
    const bool library_before = std::filesystem::is_regular_file(library);
    const std::vector<uint8_t> before =
        library_before ? testing::ReadFileBytes(library) : std::vector<uint8_t>{};
    const ConversionResult r = ConvertFile(host, host.Job());
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.ok(), c.end == ConversionEnd::Done);
    EXPECT_EQ(r.frames_stored, c.frames);
    EXPECT_EQ(r.library_path, c.library ? dir.file("walk.KDX") : "");
    // A backward search from position 0 can match at index 0 alone, which makes this a test of how
    // the reason begins.
    EXPECT_EQ(r.reason.rfind(c.reason, 0), 0u) << r.reason;
    if (c.end == ConversionEnd::Done) {
      EXPECT_EQ(r.reason, "");
    }
    EXPECT_EQ(r.reason_shown, c.shown);
    // Reached by the declined replacement and by the bad first frame over a library: the old bytes
    // must be intact and the reason must say that the library was not replaced.
    if (!c.library && library_before) {
      EXPECT_EQ(testing::ReadFileBytes(library), before) << "the library before was replaced";
      EXPECT_NE(r.reason.find("не заменена"), std::string::npos) << r.reason;
    }
    if (c.library && library_before) {
      // Counts the frames in the file itself, so a right number in the result cannot hide an old
      // library left in place.
      EXPECT_EQ(testing::ReadBackLibrary(library).count(), c.frames) << "the library was kept";
    }
  }
}

}  // namespace
}  // namespace zorvan
