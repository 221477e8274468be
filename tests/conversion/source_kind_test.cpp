/*
 * Tests how a source's kind is chosen, by extension first and by leading bytes second.
 * SourceKindOf falls back to Flic for a name it doesn't know, while ClaimedSourceKind answers
 * nullopt unless the extension or the file's magic number settles it. SniffSourceKind is given the
 * bytes and the table directly, so its test needs no files.
 */
#include "conversion/source_kind.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::TempDir;

TEST(SourceKindTest, TheExtensionDecidesAndAnythingElseIsAFlic) {
  // Case is ignored, and in the last row the dot belongs to the folder, so the file itself has no
  // extension.
  const struct {
    const char* path;
    SourceKind kind;
  } cases[] = {
      {"/a/walk.flc", SourceKind::Flic},
      {"walk.FLI", SourceKind::Flic},
      {"walk.img", SourceKind::Img},
      {"walk0001.bmp", SourceKind::PictureSequence},
      {"walk.Png", SourceKind::PictureSequence},
      {"walk.jpeg", SourceKind::PictureSequence},
      {"walk.tiff", SourceKind::PictureSequence},
      {"walk.gif", SourceKind::Animation},
      {"walk.webp", SourceKind::Animation},
      {"walk.ico", SourceKind::Icon},
      {"walk.wmf", SourceKind::Metafile},
      {"walk.kdx", SourceKind::Kdx},
      {"walk.txt", SourceKind::Flic},
      {"walk", SourceKind::Flic},
      {"a.img/walk", SourceKind::Flic},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceKindOf(c.path), c.kind) << c.path;
}

TEST(SourceKindTest, AFileOfUnknownExtensionIsClaimedOnlyByItsMagicNumber) {
  TempDir dir;
  // Bytes 4 and 5, low byte first, make 0xAF12; the FLI head below ends right after its own
  // 0xAF11.
  const std::vector<uint8_t> flc_head = {0, 0, 0, 0, 0x12, 0xAF, 0, 0};
  const std::vector<uint8_t> fli_head = {0, 0, 0, 0, 0x11, 0xAF};
  const std::vector<uint8_t> notes = {'n', 'o', 't', 'e', 's', '\n'};
  testing::WriteFileBytes(dir.file("flc"), flc_head);
  testing::WriteFileBytes(dir.file("fli.dat"), fli_head);
  testing::WriteFileBytes(dir.file("notes.txt"), notes);
  // Five bytes stop halfway through the magic number, and half a match must not count.
  testing::WriteFileBytes(dir.file("short"), {0, 0, 0, 0, 0x12});
  testing::WriteFileBytes(dir.file("pictures.gif"), flc_head);  // the extension comes first
  EXPECT_EQ(ClaimedSourceKind(dir.file("flc")), SourceKind::Flic);
  EXPECT_EQ(ClaimedSourceKind(dir.file("fli.dat")), SourceKind::Flic);
  EXPECT_EQ(ClaimedSourceKind(dir.file("notes.txt")), std::nullopt);
  EXPECT_EQ(ClaimedSourceKind(dir.file("short")), std::nullopt);
  EXPECT_EQ(ClaimedSourceKind(dir.file("missing")), std::nullopt);
  EXPECT_EQ(ClaimedSourceKind(dir.file("pictures.gif")), SourceKind::Animation);
  EXPECT_EQ(ClaimedSourceKind(dir.file("walk.flc")), SourceKind::Flic);  // named, not read
  // The same file that got nullopt above falls back to Flic here.
  EXPECT_EQ(SourceKindOf(dir.file("notes.txt")), SourceKind::Flic);
}

TEST(SourceKindTest, ARowAddedToATableIsFoundByExtensionOrMagic) {
  // A kind added later needs only its row: here icons are known by a magic number as well.
  const SourceSniffer table[] = {
      {SourceKind::Img, ".IMG"},
      {SourceKind::Icon, ".ICO .CUR", 2, std::string_view("\x01\x00", 2)},
  };
  // Bytes 2 and 3 match the Icon row's magic, whose explicit length of 2 keeps its trailing zero
  // byte.
  const std::array<uint8_t, 4> icon_head = {0, 0, 1, 0};
  // Ends exactly where the magic would start, at offset 2.
  const std::array<uint8_t, 2> cut_short = {0, 0};
  EXPECT_EQ(SniffSourceKind("a.cur", {}, table), SourceKind::Icon);
  EXPECT_EQ(SniffSourceKind("a.img", icon_head, table), SourceKind::Img);
  EXPECT_EQ(SniffSourceKind("a.bin", icon_head, table), SourceKind::Icon);
  EXPECT_EQ(SniffSourceKind("a", icon_head, table), SourceKind::Icon);
  EXPECT_EQ(SniffSourceKind("a.bin", cut_short, table), std::nullopt);
  EXPECT_EQ(SniffSourceKind("a.gif", icon_head, table), SourceKind::Icon);  // not in this table
}

}  // namespace
}  // namespace zorvan
