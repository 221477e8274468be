/*
 * Checks how the convert command picks its settings: from a named file, from the built-in
 * defaults, or from options that override either. The tool runs in-process on temporary streams,
 * and the size printed on its error stream shows which source won. The fixture's file asks for 5 x
 * 4 while the FLIC is 16 x 8, so the two outcomes cannot be confused. Further tests cover unusable
 * settings files and the path named in the help text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::TempDir;

struct CliResult {
  int code;
  std::string out, err;
};

// Takes the stream over: it is read from the start, then closed, so the caller must not use it
// again.
std::string Rest(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

CliResult RunCli(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* in = std::tmpfile();
  const int code = cli::RunCli(args, out, err, in);
  std::fclose(in);
  return {code, Rest(out), Rest(err)};
}

// A 16 x 8 FLIC of two frames; flags 0 mark it unfinished.
void WriteFlic(const std::string& path, uint16_t flags = 3) {
  testing::FlicBuilder b(16, 8);
  std::vector<testing::Rgb> palette(256);
  palette[1] = {255, 255, 255};
  std::vector<uint8_t> pixels(16 * 8, 1);
  b.Flags(flags);
  b.Frame().Color256({{0, palette}}).ByteRun(pixels);
  b.Frame().ByteRun(pixels);
  b.RingFrame().ByteRun(pixels);
  b.WriteTo(path);
}

// Each test gets its own folder with a finished FLIC and a settings file, so libraries written by
// one test cannot satisfy another.
class CliSettings : public ::testing::Test {
 protected:
  CliSettings() {
    WriteFlic(dir.file("a.flc"));
    std::ofstream(dir.file("custom.INI")) << "[ImageForm]\nCreate=1\n[KDX]\nFrameKDX=3\nWidth="
                                             "5\nHeight=4\n[FLC]\nAcceptUnfinished=1\n";
  }
  TempDir dir;
};

TEST_F(CliSettings, AFileGivesTheDefaultsAndOptionsWinOverIt) {
  CliResult r =
      RunCli({"convert", "--yes", "--settings", dir.file("custom.INI"), dir.file("a.flc")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("a.KDX : 5 x 4 пиксел"), std::string::npos) << r.err;

  // Only the width is given as an option, so 6 comes from the command line and 4 still from the
  // file: options replace single values, not the whole record.
  r = RunCli({"convert", "--yes", "--custom-width", "6", "--settings=" + dir.file("custom.INI"),
              dir.file("a.flc")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("a.KDX : 6 x 4 пиксел"), std::string::npos) << r.err;

  // The key of the FLC tab reaches the conversion too.
  WriteFlic(dir.file("open.flc"), 0);
  // Run without --yes and with an empty input stream, so the acceptance has to come from
  // AcceptUnfinished=1 in the file.
  r = RunCli({"convert", "--settings", dir.file("custom.INI"), dir.file("open.flc")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("open.KDX")));
}

TEST_F(CliSettings, NoSettingsMeansTheBuiltInDefaults) {
  // The last of the two options counts.
  CliResult r = RunCli({"convert", "--yes", "--settings", dir.file("custom.INI"), "--no-settings",
                        dir.file("a.flc")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("a.KDX : 16 x 8 пиксел"), std::string::npos) << r.err;

  // The same two options in the opposite order: the file now comes last and its 5 x 4 returns.
  r = RunCli({"convert", "--yes", "--no-settings", "--settings", dir.file("custom.INI"),
              dir.file("a.flc")});
  EXPECT_NE(r.err.find("a.KDX : 5 x 4 пиксел"), std::string::npos) << r.err;
}

TEST_F(CliSettings, ANamedFileMustBeThere) {
  // A path that does not exist, a folder in place of a file, and an option with no value after it;
  // each must end with code 2.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"convert", "--settings", dir.file("missing.INI"), dir.file("a.flc")},
       "cannot read the settings file"},
      {{"convert", "--settings", dir.path().string(), dir.file("a.flc")},
       "cannot read the settings file"},
      {{"convert", dir.file("a.flc"), "--settings"}, "--settings needs a file"},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Checked after all the cases: none of them may fall back to the defaults and convert anyway.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.KDX")));
}

TEST(CliSettingsHelp, NamesTheWindowProgramsFileBesideTheTool) {
  // This test program stands where the tool would, in a folder it may write to.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const CliResult r = RunCli({"convert", "--help"});
  EXPECT_NE(r.out.find("(" + (self.parent_path() / "zorvan.INI").string() + ")"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--no-settings"), std::string::npos);
}

}  // namespace
}  // namespace zorvan
