/*
 * Checks how TBMPLoader turns one chosen file name into a numbered run of bitmaps. SplitName cuts
 * the name into stem, digits and extension, CurrentName builds a name from those parts and
 * CurrentNumber, and FindSequence counts the names that exist in the folder one after another. The
 * tests read and set the loader's fields directly and use tiny files in a temporary folder.
 * CurrentName follows whatever CurrentNumber holds, so the number has to be set before a name is
 * asked for.
 */
#include "readers/bmp_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::TempDir;

// Two bytes are enough, because the search for a sequence is tested by whether a file exists and
// not by what it holds.
void Touch(const std::string& path) {
  testing::WriteFileBytes(path, {'B', 'M'});
}

// Hands out every name of the sequence, as the conversion walks it.
std::vector<std::string> Names(TBMPLoader& loader) {
  std::vector<std::string> names;
  // The count leaves CurrentNumber behind the last file, so the walk has to go back to the first
  // number.
  loader.CurrentNumber = loader.FirstNumber;
  for (int32_t k = 0; k < loader.Count; ++k) {
    // The step comes before each name but the first. Stepping after the last name instead would
    // overflow when the sequence ends at 2147483647.
    if (k > 0) ++loader.CurrentNumber;
    names.push_back(loader.CurrentName());
  }
  return names;
}

TEST(BmpLoaderTest, SplitsTheNameIntoStemNumberAndExtension) {
  struct Case {
    std::string name, stem;
    size_t digits;
    std::string extension;
    int32_t number;
    std::string format;
  };
  // The digit count becomes the precision of the format: "walk0007.bmp" has 4 digits and gives
  // "%.4d", while a name without digits gives "%.0d" and the number 0.
  const std::vector<Case> cases = {
      {"walk0007.bmp", "walk", 4, ".bmp", 7, "walk%.4d.bmp"},
      {"/pics/a9.bmp", "/pics/a", 1, ".bmp", 9, "/pics/a%.1d.bmp"},
      {"title.bmp", "title", 0, ".bmp", 0, "title%.0d.bmp"},
      {"0001.bmp", "", 4, ".bmp", 1, "%.4d.bmp"},
      {"WALK0007.BMP", "WALK", 4, ".BMP", 7, "WALK%.4d.BMP"},
      {"walk.v2.0003.bmp", "walk.v2.", 4, ".bmp", 3, "walk.v2.%.4d.bmp"},
      // The extension is the last part's: a dot in a folder name does not start one.
      {"/run.d/walk0003", "/run.d/walk", 4, "", 3, "/run.d/walk%.4d"},
      {"/2024/7.bmp", "/2024/", 1, ".bmp", 7, "/2024/%.1d.bmp"},
      // A "%" of the name is kept as it is; it is never taken as a conversion.
      {"50%d%s%n07.bmp", "50%d%s%n", 2, ".bmp", 7, "50%d%s%n%.2d.bmp"},
      // Numbers that do not fit 32 bits count as 0; leading zeros do not make a number too big.
      {"2147483647.bmp", "", 10, ".bmp", 2147483647, "%.10d.bmp"},
      {"2147483648.bmp", "", 10, ".bmp", 0, "%.10d.bmp"},
      {"12345678901.bmp", "", 11, ".bmp", 0, "%.11d.bmp"},
      {"00000000000000000005.bmp", "", 20, ".bmp", 5, "%.20d.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBMPLoader loader(1, 1);
    loader.SplitName(c.name);
    EXPECT_EQ(loader.FirstName, c.name);
    // DigitStart doubles as the length of the stem. For "title.bmp" it is 5, where the extension
    // starts, although there are no digits.
    EXPECT_EQ(c.name.substr(0, loader.DigitStart), c.stem);
    EXPECT_EQ(loader.DigitCount, c.digits);
    // Without an extension ExtensionStart must equal the length of the name, which makes substr
    // give an empty string; a larger value would make it throw.
    EXPECT_EQ(c.name.substr(loader.ExtensionStart), c.extension);
    EXPECT_EQ(loader.FirstNumber, c.number);
    EXPECT_EQ(loader.CurrentNumber, c.number);
    EXPECT_EQ(loader.NameFormat, c.format);
  }
}

TEST(BmpLoaderTest, NamesAfterTheFirstAreBuiltFromStemNumberAndExtension) {
  struct Case {
    std::string chosen;
    int32_t number;
    std::string name;
  };
  // The digit count is a minimum width: 8 becomes "0008" after "walk0007.bmp", and 12345 is
  // printed in full. A minus sign comes on top of the digits, so -3 with one digit gives "-3".
  const std::vector<Case> cases = {
      {"walk0007.bmp", 7, "walk0007.bmp"},
      {"walk0007.bmp", 8, "walk0008.bmp"},
      {"walk0007.bmp", 12345, "walk12345.bmp"},
      {"a9.bmp", 10, "a10.bmp"},  // one digit asked for, two printed
      {"x000.bmp", 1, "x001.bmp"},
      {"title.bmp", 2, "title2.bmp"},
      {"WALK0007.BMP", 8, "WALK0008.BMP"},
      {"walk07.bmp", 7, "walk07.bmp"},  // the first name stays as typed
      {"walk7.bmp", 7, "walk7.bmp"},
      {"12345678901.bmp", 1, "00000000001.bmp"},
      {"50%d%s%n07.bmp", 8, "50%d%s%n08.bmp"},
      {"a1.bmp", -3, "a-3.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen + " " + std::to_string(c.number));
    TBMPLoader loader(1, 1);
    loader.SplitName(c.chosen);
    // Setting the number by hand stands in for the walk, so no files are needed here.
    loader.CurrentNumber = c.number;
    EXPECT_EQ(loader.CurrentName(), c.name);
  }
}

TEST(BmpLoaderTest, CountsTheFilesThatFollowWithoutAGap) {
  struct Case {
    const char* what;
    std::string chosen;
    std::vector<std::string> files;  // present in the folder
    std::vector<std::string> folders;
    std::vector<std::string> sequence;
    int32_t first_number;
  };
  // The chosen file is the first of the sequence even where its number counts as 0: "title.bmp" is
  // followed by "title1.bmp", and "12345678901.bmp" by 1 printed with eleven digits. The last case
  // ends at the largest 32-bit number, where the count has to stop without stepping over it.
  const std::vector<Case> cases = {
      {"four digits",
       "walk0007.bmp",
       {"walk0006.bmp", "walk0007.bmp", "walk0008.bmp", "walk0009.bmp", "walk0010.bmp"},
       {},
       {"walk0007.bmp", "walk0008.bmp", "walk0009.bmp", "walk0010.bmp"},
       7},
      {"more digits than chosen", "a9.bmp", {"a9.bmp", "a10.bmp"}, {}, {"a9.bmp", "a10.bmp"}, 9},
      {"starting at zero", "x000.bmp", {"x000.bmp", "x001.bmp"}, {}, {"x000.bmp", "x001.bmp"}, 0},
      {"no digits",
       "title.bmp",
       {"title.bmp", "title1.bmp", "title2.bmp", "title4.bmp"},
       {},
       {"title.bmp", "title1.bmp", "title2.bmp"},
       0},
      {"upper case",
       "WALK0007.BMP",
       {"WALK0007.BMP", "WALK0008.BMP", "walk0009.bmp"},
       {},
       {"WALK0007.BMP", "WALK0008.BMP"},
       7},
      {"a gap ends it",
       "walk0007.bmp",
       {"walk0007.bmp", "walk0008.bmp", "walk0010.bmp"},
       {},
       {"walk0007.bmp", "walk0008.bmp"},
       7},
      {"a folder is no file",
       "walk0007.bmp",
       {"walk0007.bmp", "walk0009.bmp"},
       {"walk0008.bmp"},
       {"walk0007.bmp"},
       7},
      {"eleven digits",
       "12345678901.bmp",
       {"12345678901.bmp", "00000000001.bmp", "00000000002.bmp"},
       {},
       {"12345678901.bmp", "00000000001.bmp", "00000000002.bmp"},
       0},
      {"percent in the stem",
       "50%d%s%n07.bmp",
       {"50%d%s%n07.bmp", "50%d%s%n08.bmp"},
       {},
       {"50%d%s%n07.bmp", "50%d%s%n08.bmp"},
       7},
      {"the last 32-bit number",
       "2147483646.bmp",
       {"2147483646.bmp", "2147483647.bmp"},
       {},
       {"2147483646.bmp", "2147483647.bmp"},
       2147483646},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps the files of one from lengthening the sequence of the next.
    TempDir dir;
    for (const auto& f : c.files) Touch(dir.file(f));
    // A folder named like the next bitmap must end the sequence, so a test for mere existence is
    // not enough.
    for (const auto& f : c.folders) std::filesystem::create_directory(dir.file(f));
    TBMPLoader loader(4, 3);
    ASSERT_TRUE(loader.FindSequence(dir.file(c.chosen)));
    EXPECT_EQ(loader.Count, static_cast<int32_t>(c.sequence.size()));
    EXPECT_EQ(loader.FirstNumber, c.first_number);
    std::vector<std::string> expected;
    // FindSequence was given a full path, so the names it leads to carry the folder too.
    for (const auto& f : c.sequence) expected.push_back(dir.file(f));
    EXPECT_EQ(Names(loader), expected);
  }
}

TEST(BmpLoaderTest, CountingLeavesTheFirstNumberWithoutAFile) {
  TempDir dir;
  for (const char* f : {"run0003.bmp", "run0004.bmp"}) Touch(dir.file(f));
  TBMPLoader loader(1, 1);
  ASSERT_TRUE(loader.FindSequence(dir.file("run0003.bmp")));
  // Files 3 and 4 exist, so the count stops on 5, the first number that has no file.
  EXPECT_EQ(loader.CurrentNumber, 5);
}

TEST(BmpLoaderTest, AllDigitNameWithoutAFolderIsReadWhole) {
  TempDir dir;
  for (const char* f : {"0001.bmp", "0002.bmp"}) Touch(dir.file(f));
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  TBMPLoader loader(1, 1);
  const bool found = loader.FindSequence("0001.bmp");
  const std::vector<std::string> names = Names(loader);
  // The old folder is restored before the first ASSERT, which would otherwise return with the
  // process still inside the temporary folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(found);
  EXPECT_EQ(loader.FirstNumber, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"0001.bmp", "0002.bmp"}));
}

TEST(BmpLoaderTest, NoSequenceWithoutTheChosenFile) {
  TempDir dir;
  Touch(dir.file("walk0008.bmp"));
  // An empty name, a missing file and a folder are all refused. The file walk0008.bmp does not
  // help walk0007.bmp, since the search never starts at a later number.
  for (const std::string& name : {std::string(), dir.file("walk0007.bmp"), dir.path().string()}) {
    SCOPED_TRACE(name);
    TBMPLoader loader(1, 1);
    EXPECT_FALSE(loader.FindSequence(name));
    EXPECT_EQ(loader.Count, 0);
  }
}

TEST(BmpLoaderTest, FrameHoldsWidthTimesHeightPixels) {
  // Three bytes a pixel and no padding: 5 x 3 x 3 = 45, where rows filled up to four bytes, as in
  // a BMP file, would give 48.
  EXPECT_EQ(TBMPLoader(5, 3).Frame.size(), 45u);
  EXPECT_EQ(TBMPLoader(64, 40).Frame.size(), 64u * 40u * 3u);
}

}  // namespace
}  // namespace zorvan
