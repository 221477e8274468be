// The library model: what it makes of whole and damaged libraries, of libraries that would cost
// far more to write out than their size, and of paths that are no files.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kdx/kdx_library.h"
#include "support/damaged_libraries.h"
#include "support/kdx_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

TEST(KdxLibrary, DamagedLibrariesGiveTheFramesThatCanBeRead) {
  for (const testing::DamagedLibrary& c : testing::DamagedLibraries()) {
    SCOPED_TRACE(c.what);
    Result<KdxLibrary> library = KdxLibrary::FromBytes(c.bytes, KdxOpening::Tolerant);
    ASSERT_TRUE(library.ok()) << library.error;
    EXPECT_EQ(library.value->ReadablePlaces(), c.readable);
    EXPECT_EQ(library.value->MissingPlaces(), c.missing);
    EXPECT_EQ(library.value->Entries().size(), c.entries_in_file);
    EXPECT_EQ(library.value->Damage().empty(), c.missing.empty()) << library.value->Damage();
    for (size_t i = 0; i < c.readable.size(); ++i) {
      Result<KdxFrame> frame = library.value->Frame(c.readable[i]);
      ASSERT_TRUE(frame.ok()) << frame.error;
      EXPECT_EQ(frame.value->Pixels, std::vector<uint8_t>(8, c.colours[i]));
    }
    for (size_t place = 0; place < library.value->Entries().size(); ++place) {
      if (!library.value->Entries()[place].Readable()) {
        EXPECT_FALSE(library.value->Frame(place).ok());
      }
    }
    // The walk over every place, the unreadable ones and their repeats included, hands each the
    // frame Frame gives it, decoding a shared record once.
    std::vector<size_t> places;
    for (size_t place = 0; place < library.value->Entries().size(); ++place) {
      places.push_back(place);
      places.push_back(place);
    }
    std::vector<size_t> visited;
    library.value->ForEachFrame(places, [&](size_t place, const Result<KdxFrame>& frame) {
      visited.push_back(place);
      const Result<KdxFrame> alone = library.value->Frame(place);
      EXPECT_EQ(frame.ok(), alone.ok()) << place;
      if (frame.ok() && alone.ok()) {
        EXPECT_EQ(frame.value->Pixels, alone.value->Pixels) << place;
      } else if (!frame.ok()) {
        EXPECT_EQ(frame.error, alone.error) << place;
      }
      return true;
    });
    EXPECT_EQ(visited, places);
    size_t handed = 0;
    library.value->ForEachFrame(places, [&](size_t, const Result<KdxFrame>&) {
      return ++handed < 2;  // stops when told
    });
    EXPECT_EQ(handed, std::min<size_t>(2, places.size()));
    // Strict opening refuses exactly the damaged ones, naming the damage.
    Result<KdxLibrary> strict = KdxLibrary::FromBytes(c.bytes, KdxOpening::Strict);
    EXPECT_EQ(strict.ok(), c.missing.empty());
    if (!strict.ok()) {
      EXPECT_EQ(strict.error, library.value->Damage());
    }
  }
}

TEST(KdxLibrary, NamesTheFirstDamageOnce) {
  const std::vector<testing::DamagedLibrary> cases = testing::DamagedLibraries();
  const auto damage = [&](size_t i) {
    return KdxLibrary::FromBytes(cases[i].bytes, KdxOpening::Tolerant).value->Damage();
  };
  EXPECT_EQ(damage(1), "frame 2 cannot be read: record runs past the end");
  EXPECT_EQ(damage(3),
            "directory cut: 1 of its 3 entries lie in the file; entry 1 and the ones after it "
            "cannot be read");
}

TEST(KdxLibrary, FrameFilesAreNamedByPlace) {
  EXPECT_EQ(KdxFrameFileName("walk", 0), "walk_00000.png");
  EXPECT_EQ(KdxFrameFileName("walk", 65534), "walk_65534.png");
}

TEST(KdxLibrary, RefusesADirectoryThatWouldDecodeTooMuch) {
  // 1,000 entries of 65535 x 127 pixels from 81 KB: refused, saying how much and where.
  const Result<KdxLibrary> bomb =
      KdxLibrary::FromBytes(testing::SharedRecordBomb(1000), KdxOpening::Tolerant);
  ASSERT_FALSE(bomb.ok());
  EXPECT_NE(bomb.error.find("1,000 entries share the record at offset 16032 of 65535 x 127"),
            std::string::npos)
      << bomb.error;
  EXPECT_NE(bomb.error.find("8,322,945,000 pixels"), std::string::npos) << bomb.error;
  // Sixteen such entries are within the bound, and open at once.
  EXPECT_TRUE(KdxLibrary::FromBytes(testing::SharedRecordBomb(16), KdxOpening::Tolerant).ok());
}

TEST(KdxLibrary, RefusesPathsThatAreNoFiles) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::pair<std::string, const char*> cases[] = {
      {"/dev/zero", "is a character device"},
      {dir.file("fifo"), "is a FIFO"},
      {dir.path(), "is a folder"},
      {dir.file("missing.kdx"), "cannot open"},
  };
  for (const auto& [path, why] : cases) {
    const Result<KdxLibrary> library = KdxLibrary::Open(path, KdxOpening::Tolerant);
    ASSERT_FALSE(library.ok()) << path;
    EXPECT_NE(library.error.find(why), std::string::npos) << library.error;
  }
}

}  // namespace
}  // namespace zorvan
