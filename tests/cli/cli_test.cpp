/*
 * Drives the command-line tool as a user would: a test writes its input into a temporary folder,
 * passes arguments to RunTool, and checks the exit code, the texts on out and err, and the
 * libraries left on disk. Libraries are read back with the KDX reader, so a wrong frame count or
 * colour shows up even when the messages look right. Exit code 0 means success, 1 that a file
 * failed, and 2 that the arguments were refused. Many tests lean on the FLIC from WriteSmallFlic:
 * 16 x 8 pixels, four frames, frames 1 and 2 equal. One test calls cli::EndingMessage directly
 * instead of running the tool.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include "cli/cli_run.h"
#include "conversion/conversion_result.h"
#include "kdx/kdx_reader.h"
#include "support/flic_builder.h"
#include "support/gif_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::TempDir;

using testing::CliRun;
using testing::RunTool;
using testing::WriteSmallFlic;

// A library that cannot be read yields a default-constructed info instead of dereferencing an
// empty value, so the caller's check on the frame count reports the failure. Frame pixels are not
// part of the result; tests that need them read the bytes again and pass them to ReadKdxFrame.
KdxLibraryInfo Info(const std::string& path) {
  auto bytes = testing::ReadFileBytes(path);
  auto lib = ReadKdxLibrary(bytes);
  return lib.ok() ? *lib.value : KdxLibraryInfo{};
}

TEST(Cli, ConvertsWithTheOptionsGiven) {
  TempDir dir;
  WriteSmallFlic(dir.file("a.flc"));
  // Mixes "--name value" with "--name=value", so both spellings are covered in one run. The window
  // starts at column 2 and is 5 wide, well inside the 16 columns of the source.
  auto r = RunTool({"convert", "--frame-size-mode", "3", "--custom-width=5", "--custom-height", "4",
                    "--start-x", "2", "--duplicate-frames", dir.file("a.flc")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("a.KDX : 5 x 4 пиксел"), std::string::npos) << r.err;
  auto bytes = testing::ReadFileBytes(dir.file("a.KDX"));
  auto info = Info(dir.file("a.KDX"));
  // Fatal on purpose: the entries are indexed below, which needs the count to be right first.
  ASSERT_EQ(info.FrameCount, 4);
  // Duplicates on: frames 1 and 2 are equal but get records of their own.
  EXPECT_NE(info.Entries[1].DataOffset, info.Entries[2].DataOffset);
  auto frame = ReadKdxFrame(bytes, info.Entries[1]);
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame.value->Width, 5);
  // 5 x 4 makes 20 pixels. A colour number is red + 4 * green + 16 * blue with levels 0 to 3, so
  // full red is 3.
  EXPECT_EQ(frame.value->Pixels, std::vector<uint8_t>(20, 3));  // red
}

TEST(Cli, RefusesBadOptionsNamingTheRange) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"convert", "--offset-red", "300", "x.flc"}, "-255..255"},
      {{"convert", "--frame-size-mode", "-1", "x.flc"}, "0..3"},
      {{"convert", "--bmp-period", "abc", "x.flc"}, "not a whole number"},
      {{"convert", "--custom-width"}, "needs a value"},
      {{"convert", "--bogus", "x.flc"}, "unknown option"},
      {{"convert", "-j", "two", "x.flc"}, "not a number of files"},
      {{"convert", "--jobs=-1", "x.flc"}, "not a number of files"},
      {{"convert", "-j"}, "needs a number of files"},
      {{"convert"}, "at least one file"},
      {{"extract", "--fps", "0", "a.KDX", "a.gif"}, "1..50"},
      {{"extract", "--fps=fast", "a.KDX", "a.gif"}, "1..50"},
      {{"extract", "--fps", "12", "a.KDX", "png"}, "applies to a GIF"},
      {{"extract", "a.KDX"}, "usage"},
      {{"frobnicate"}, "unknown command"},
  };
  // The named inputs are not created, yet the code is 2 and not the 1 of a missing file: the
  // arguments are judged before any file is opened. A "-1" after an option counts as its value, so
  // the message is about the range and not about an unknown option.
  for (const auto& c : cases) {
    auto r = RunTool(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(Cli, HelpForEachCommand) {
  for (const char* command : {"convert", "info", "extract"}) {
    auto r = RunTool({command, "--help"});
    EXPECT_EQ(r.code, 0);
    // Help that was asked for goes to out, while the refusals above are looked for in err.
    EXPECT_NE(r.out.find(std::string("zorvan-cli ") + command), std::string::npos);
  }
  EXPECT_NE(RunTool({"convert", "--help"}).out.find("--no-write-frames"), std::string::npos);
}

TEST(Cli, VersionIsTheProjectVersion) {
  auto r = RunTool({"--version"});
  EXPECT_EQ(r.code, 0);
  // The macro has to expand to a string literal, because it is joined to its neighbours at compile
  // time. The comparison is exact, so extra output would fail it.
  EXPECT_EQ(r.out, "zorvan-cli " ZORVAN_PROJECT_VERSION "\n");
}

TEST(Cli, UnfinishedFileNamesTheOptionThatAcceptsIt) {
  TempDir dir;
  // The second argument, 0, gives a FLIC that is refused unless the option is present.
  WriteSmallFlic(dir.file("old.fli"), 0);
  auto r = RunTool({"convert", dir.file("old.fli")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Плохой флик"), std::string::npos);
  EXPECT_NE(r.err.find("--accept-unfinished"), std::string::npos);
  // There is no --yes here, so this run would be declined if the refused one had left an old.KDX
  // behind.
  EXPECT_EQ(RunTool({"convert", "--accept-unfinished", dir.file("old.fli")}).code, 0);
}

// A cut-out window wholly outside the 16 x 8 source stores black frames, as asked, and says so;
// the file still counts as converted.
TEST(Cli, ACutOutWindowOutsideThePictureIsAWarning) {
  struct Case {
    std::vector<std::string> options;
    bool warned;
  };
  // Start positions count from 1: in a 16 x 8 picture, column 16 and row 8 are still inside, and
  // 17 or 9 is the first value outside. Being outside in one direction is enough for the warning.
  const Case cases[] = {
      {{"--start-x", "16", "--start-y", "8"}, false},  // the last pixel is inside
      {{"--start-x", "17"}, true},
      {{"--start-y", "9"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options[1]);
    // A new folder for each case: in a shared one the a.KDX of the case before would exist, and
    // without --yes the conversion would be declined.
    TempDir dir;
    WriteSmallFlic(dir.file("a.flc"));
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.file("a.flc"));
    auto r = RunTool(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Info(dir.file("a.KDX")).FrameCount, 4);
    // The warning has to start with the source path as it was given, which tells the user which
    // file it concerns.
    const bool warned =
        r.err.find(dir.file("a.flc") + ": warning: Окно вырезания") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << r.err;
    if (c.warned) {
      EXPECT_NE(r.err.find("лежит вне кадра 16 x 8"), std::string::npos) << r.err;
    }
  }
}

TEST(Cli, ExistingLibraryIsKeptUnlessYesIsGiven) {
  TempDir dir;
  WriteSmallFlic(dir.file("a.flc"));
  // Three bytes that are no library make any rewrite visible in the comparison after the declined
  // run.
  testing::WriteFileBytes(dir.file("a.KDX"), {9, 9, 9});
  auto declined = RunTool({"convert", dir.file("a.flc")});
  EXPECT_EQ(declined.code, 1);
  EXPECT_NE(declined.err.find("--yes"), std::string::npos);
  EXPECT_EQ(testing::ReadFileBytes(dir.file("a.KDX")), (std::vector<uint8_t>{9, 9, 9}));
  EXPECT_EQ(RunTool({"convert", "--yes", dir.file("a.flc")}).code, 0);
  EXPECT_EQ(Info(dir.file("a.KDX")).FrameCount, 4);
}

// A write the system refuses is an error with the system's reason, not a silent success. The
// limit on file sizes stands in for a full disk: the FLIC announces 300 frames, so the first frame
// record lies beyond it.
TEST(Cli, AFailedWriteIsAnErrorWithTheSystemsReason) {
  TempDir dir;
  // The header announces 300 frames, though a single frame and the ring frame follow. The
  // announced number is what pushes the first record past the limit, so the file itself can stay
  // tiny.
  testing::FlicBuilder b(16, 8);
  b.FrameCount(300);
  b.Frame()
      .Color256({{0, std::vector<testing::Rgb>(256, {255, 0, 0})}})
      .ByteRun(std::vector<uint8_t>(16 * 8, 1));
  b.RingFrame().ByteRun(std::vector<uint8_t>(16 * 8, 1));
  b.WriteTo(dir.file("a.flc"));

  // The empty braces zero the structure, leaving no flags and an empty mask.
  struct sigaction ignore {
  }, saved_action;
  // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit fails
  // with EFBIG instead, which is the error the tool has to report.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved_action);
  rlimit saved_limit;
  ::getrlimit(RLIMIT_FSIZE, &saved_limit);
  // Starts from the current values so that the hard limit stays as it was. An unprivileged process
  // cannot raise a lowered hard limit, whereas the soft one can be put back.
  rlimit limit = saved_limit;
  limit.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // Signal handling and limit belong to the whole process, so both are restored straight after
  // this call. The checks come later, where a failure report is no longer subject to the limit.
  auto r = RunTool({"convert", "--yes", "--accept-unfinished", dir.file("a.flc")});
  ::setrlimit(RLIMIT_FSIZE, &saved_limit);
  ::sigaction(SIGXFSZ, &saved_action, nullptr);

  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Ошибка записи"), std::string::npos) << "[" << r.err << "]";
  EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << "[" << r.err << "]";
}

TEST(Cli, MissingFilesFailAndTheOthersStillConvert) {
  TempDir dir;
  WriteSmallFlic(dir.file("a.flc"));
  // The missing file comes first, so a tool that stopped at the first failure would leave no
  // a.KDX.
  auto r = RunTool({"convert", dir.file("missing.flc"), dir.file("a.flc")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos);
  EXPECT_EQ(Info(dir.file("a.KDX")).FrameCount, 4);
}

// Files converted at once tell what converting them one after another tells, file by file in the
// order given, however the work was shared out: the first file takes longest.
TEST(Cli, FilesConvertedAtOnceReportInTheOrderGiven) {
  TempDir dir;
  std::vector<std::string> files;
  {
    testing::FlicBuilder slow(320, 200);
    std::vector<testing::Rgb> palette(256, {90, 200, 30});
    slow.Frame().Color256({{0, palette}});
    // 60 full-size frames whose colour index changes from one to the next, so this file is still
    // being converted while the small ones finish.
    for (int k = 0; k < 60; ++k) slow.Frame().ByteRun(std::vector<uint8_t>(320 * 200, k % 7));
    slow.RingFrame().ByteRun(std::vector<uint8_t>(320 * 200, 0));
    slow.WriteTo(dir.file("slow.flc"));
    files.push_back(dir.file("slow.flc"));
  }
  for (int k = 0; k < 6; ++k) {
    files.push_back(dir.file("f" + std::to_string(k) + ".flc"));
    WriteSmallFlic(files.back());
  }
  // The three inserts depend on their order. The final list is slow, f0, missing, f1, f2, junk,
  // f3, bad, f4, f5, which puts the failing files at places 2, 5 and 7 between good ones.
  files.insert(files.begin() + 2, dir.file("missing.flc"));
  testing::WriteFileBytes(dir.file("junk.img"), {'n', 'o', 'p', 'e'});
  files.insert(files.begin() + 5, dir.file("junk.img"));
  testing::FlicBuilder bad(4, 4);
  bad.Frame().ByteRun(std::vector<uint8_t>(16, 1));
  // The odd type makes the second frame fail after the first is stored, so bad.flc reports an
  // error and still leaves a library.
  bad.Frame().ByteRun(std::vector<uint8_t>(16, 1)).Type(0x1234);
  bad.WriteTo(dir.file("bad.flc"));
  files.insert(files.begin() + 7, dir.file("bad.flc"));

  // Takes the options by value, as it builds the full argument list in them. The file list is
  // captured by reference, so the erasures at the end of the test apply to later runs.
  auto run = [&](std::vector<std::string> options) {
    options.insert(options.begin(), "convert");
    options.insert(options.end(), files.begin(), files.end());
    return RunTool(options);
  };
  // A source without a library contributes an empty entry, so places keep matching the file list
  // and a library that appears or vanishes changes the result.
  auto libraries = [&] {
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& f : files) {
      const auto kdx = std::filesystem::path(f).replace_extension(".KDX");
      bytes.push_back(std::filesystem::exists(kdx) ? testing::ReadFileBytes(kdx.string())
                                                   : std::vector<uint8_t>{});
    }
    return bytes;
  };
  // The run without a jobs option sets the reference for messages and library bytes. It has to
  // come before the declined run, which needs the libraries in place.
  const CliRun in_turn = run({"--yes"});
  EXPECT_EQ(in_turn.code, 1);
  const auto stored = libraries();
  const CliRun declined = run({});  // every library is there now: nothing is replaced
  for (const char* jobs : {"-j3", "--jobs=2", "-j0"}) {
    SCOPED_TRACE(jobs);
    CliRun at_once = run({"--yes", jobs});
    EXPECT_EQ(at_once.code, 1);
    // The whole text is compared, so a line out of order, or text interleaved from two files,
    // fails here.
    EXPECT_EQ(at_once.err, in_turn.err);
    EXPECT_EQ(libraries(), stored);
    at_once = run({jobs});
    EXPECT_EQ(at_once.code, 1);
    EXPECT_EQ(at_once.err, declined.err);
  }
  // Erased from the back, so that the earlier places stay valid.
  files.erase(files.begin() + 7);  // bad.flc
  files.erase(files.begin() + 5);  // junk.img
  files.erase(files.begin() + 2);  // missing.flc
  CliRun good = run({"--yes", "-j", "2"});
  // With the three failing files gone the same list gives 0, so the code 1 above came from them
  // alone.
  EXPECT_EQ(good.code, 0) << good.err;
}

// The line that closes a file tells how it ended and why.
TEST(Cli, EachEndingClosesWithItsOwnLine) {
  // A finished file is reported under its library's path, the other endings under the source name.
  // The stored part appears when frames were kept, and a count of 1 takes the singular "frame". A
  // cancelled file carries no "error:".
  struct Case {
    ConversionResult result;
    const char* line;
  } cases[] = {
      {{ConversionEnd::Done, 4, "/d/a.KDX", "", false}, "/d/a.KDX: 4 frames stored\n"},
      {{ConversionEnd::Done, 1, "/d/a.KDX", "", false}, "/d/a.KDX: 1 frame stored\n"},
      {{ConversionEnd::Refused, 0, "", "IMG файл не известного формата", false},
       "a.img: no library was written: IMG файл не известного формата\n"},
      {{ConversionEnd::Refused, 0, "", "Плохой флик", true},
       "a.img: no library was written: Плохой флик\n"},
      {{ConversionEnd::Failed, 0, "", "not enough memory", false},
       "a.img: error: not enough memory\n"},
      {{ConversionEnd::Failed, 3, "/d/a.KDX", "Плохой кадр 4: конец файла", true},
       "a.img: error: Плохой кадр 4: конец файла; 3 frames stored in /d/a.KDX\n"},
      {{ConversionEnd::Cancelled, 3, "/d/a.KDX", "Преобразование прервано", false},
       "a.img: Преобразование прервано; 3 frames stored in /d/a.KDX\n"},
      {{ConversionEnd::Cancelled, 1, "/d/a.KDX", "Преобразование прервано", false},
       "a.img: Преобразование прервано; 1 frame stored in /d/a.KDX\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::EndingMessage("a.img", c.result), c.line);
}

TEST(Cli, FilesThatGiveNoLibraryNameTheRealReason) {
  TempDir dir;
  testing::WriteFileBytes(dir.file("junk.img"), {'n', 'o', 'p', 'e'});
  WriteSmallFlic(dir.file("a.flc"));
  std::filesystem::create_directory(dir.file("a.KDX"));  // no file can be created in its place
  // --yes gets past the question about the existing name, so the failure comes from creating the
  // library and not from a declined replacement.
  auto r = RunTool({"convert", "--yes", dir.file("junk.img"), dir.file("a.flc")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("junk.img: no library was written: IMG файл не известного формата: запись "
                       "кадров 1 выходит за конец файла\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("a.flc: no library was written: Не удалось создать библиотеку KDX " +
                       dir.file("a.KDX") + " (" + std::strerror(EISDIR) + ")\n"),
            std::string::npos)
      << r.err;
}

TEST(Cli, FramesPastTheLibrarysRoomFailTheFile) {
  // One frame more than a library can count: the rest is stored, the user is warned, and the
  // file is not counted as converted: its last frame is lost.
  TempDir dir;
  testing::FlicBuilder b(1, 1);
  b.Frame().FliCopy({0});
  // Frames without chunks leave the picture as it was, which keeps the file small. With the first
  // frame these 65534 make 65535, the number stored; the ring frame comes on top.
  for (int k = 1; k < 65535; ++k) b.Frame();
  b.RingFrame();
  b.WriteTo(dir.file("long.flc"));
  auto r = RunTool({"convert", dir.file("long.flc")});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("warning: Предупреждение"), std::string::npos) << r.err;
  EXPECT_EQ(Info(dir.file("long.KDX")).FrameCount, 65535);
}

TEST(Cli, ABadFrameFailsTheFileAndIsToldOnce) {
  TempDir dir;
  testing::FlicBuilder b(4, 4);
  b.Frame().ByteRun(std::vector<uint8_t>(16, 1));
  b.Frame().ByteRun(std::vector<uint8_t>(16, 1)).Type(0x1234);
  b.WriteTo(dir.file("a.flc"));
  auto r = RunTool({"convert", dir.file("a.flc")});
  EXPECT_EQ(r.code, 1);
  // Frames are counted from 1 in this message, so the second frame is "2".
  EXPECT_NE(r.err.find("a.flc: error: Плохой кадр 2: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; 1 frame stored in " + dir.file("a.KDX") + "\n"), std::string::npos)
      << r.err;
  // First and last occurrence being the same place means the text appears once. The check above
  // has already shown that it is there, since two failed searches would compare equal too.
  EXPECT_EQ(r.err.find("Плохой кадр"), r.err.rfind("Плохой кадр")) << r.err;
  EXPECT_EQ(Info(dir.file("a.KDX")).FrameCount, 1);
}

// An animated GIF is converted frame by frame, a numbered PNG sequence picture by picture at the
// IMG frame size, and a GIF or a picture that cannot be read fails with Qt's reason while the
// others convert.
TEST(Cli, ConvertsAnimatedGifAndNumberedPictures) {
  TempDir dir;
  const std::vector<Rgb> palette{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<testing::GifFrame> frames;
  for (uint8_t k = 1; k <= 3; ++k) frames.push_back(testing::FullGifFrame(10, 6, k));
  testing::WriteFileBytes(dir.file("walk.gif"), testing::EncodeGif(10, 6, palette, frames));
  // Even numbers are blue and odd ones red, so picture 11, the last, is red.
  for (int k = 0; k < 12; ++k) {
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(k % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    char name[32];
    std::snprintf(name, sizeof name, "walk%04d.png", k);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file(name))));
  }
  // A bare signature with no picture data after it, so reading the animation has to fail.
  testing::WriteFileBytes(dir.file("bad.gif"), {'G', 'I', 'F', '8', '9', 'a'});
  // The sequence starts with a good picture and breaks at its second, which is why one stored
  // frame is expected below.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(dir.file("walk0000.png")),
                          QString::fromStdString(dir.file("cut0000.png"))));
  testing::WriteFileBytes(dir.file("cut0001.png"), {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});

  // Naming the first picture is enough: the following numbers are found from it. The size given
  // matches the 4 x 3 pictures, while the GIF keeps its own 10 x 6.
  auto r = RunTool({"convert", "--img-width", "4", "--img-height", "3", dir.file("walk.gif"),
                    dir.file("bad.gif"), dir.file("walk0000.png"), dir.file("cut0000.png")});
  EXPECT_EQ(r.code, 1);
  const std::string cut = "Не удалось загрузить рисунок " + dir.file("cut0001.png") + " (";
  const size_t reason = r.err.find(cut);
  ASSERT_NE(reason, std::string::npos) << r.err;
  // Qt's wording is not fixed here, so the check is just that the brackets are not empty.
  EXPECT_NE(r.err[reason + cut.size()], ')') << "no reason given: " << r.err;
  // Searching from the position of the message ties the count to this file and not to another one.
  EXPECT_NE(r.err.find("). Сохранено кадров: 1", reason), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("walk.KDX : 10 x 6 пиксел"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.gif: error: Не удалось прочитать анимацию"), std::string::npos)
      << r.err;
  const auto gif_bytes = testing::ReadFileBytes(dir.file("walk.KDX"));
  const auto gif = Info(dir.file("walk.KDX"));
  ASSERT_EQ(gif.FrameCount, 3);
  for (int k = 0; k < 3; ++k) {
    auto frame = ReadKdxFrame(gif_bytes, gif.Entries[size_t(k)]);
    ASSERT_TRUE(frame.ok());
    // Red, green and blue: KDX colours 3, 12 and 48.
    EXPECT_EQ(frame.value->Pixels, std::vector<uint8_t>(60, uint8_t(3 << (2 * k))));
  }
  const auto png_bytes = testing::ReadFileBytes(dir.file("walk0000.KDX"));
  const auto png = Info(dir.file("walk0000.KDX"));
  ASSERT_EQ(png.FrameCount, 12);
  // Index 11 also proves the order: it has to be the picture numbered 0011, in red.
  auto last = ReadKdxFrame(png_bytes, png.Entries[11]);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.value->Pixels, std::vector<uint8_t>(12, 3));
}

TEST(Cli, InfoAndExtractReadTheLibraryBack) {
  TempDir dir;
  WriteSmallFlic(dir.file("walk.flc"));
  ASSERT_EQ(RunTool({"convert", dir.file("walk.flc")}).code, 0);
  auto info = RunTool({"info", dir.file("walk.KDX")});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("frames:   4"), std::string::npos) << info.out;
  // The entry name is the file name in capitals, padded with spaces to eight characters.
  EXPECT_NE(info.out.find("WALK    "), std::string::npos);
  EXPECT_NE(info.out.find("shared with entry 1"), std::string::npos) << info.out;  // frame 2
  // Without --duplicate-frames the equal frames 1 and 2 share a record, so four entries need three
  // records.
  EXPECT_NE(info.out.find("4 entries, 3 frame records"), std::string::npos) << info.out;

  auto extract = RunTool({"extract", dir.file("walk.KDX"), dir.file("png")});
  EXPECT_EQ(extract.code, 0) << extract.err;
  for (int i = 0; i < 4; ++i) {
    char name[32];
    // Numbering starts at 0 and goes by entry, so the shared record still gives two pictures,
    // walk_00001 and walk_00002.
    std::snprintf(name, sizeof name, "png/walk_%05d.png", i);
    EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
  }

  testing::WriteFileBytes(dir.file("junk.KDX"), {'n', 'o', 'p', 'e'});
  auto bad = RunTool({"info", dir.file("junk.KDX")});
  EXPECT_EQ(bad.code, 1);
  EXPECT_FALSE(bad.err.empty());
}

TEST(Cli, ExtractToAGifNameWritesOneAnimation) {
  TempDir dir;
  WriteSmallFlic(dir.file("walk.flc"));
  ASSERT_EQ(RunTool({"convert", dir.file("walk.flc")}).code, 0);
  // Any case of the extension; frames 1 and 2 share a record and are two frames all the same.
  auto r = RunTool({"extract", "--fps", "25", dir.file("walk.KDX"), dir.file("walk.GIF")});
  EXPECT_EQ(r.code, 0) << r.err;
  QImageReader gif(QString::fromStdString(dir.file("walk.GIF")), "gif");
  EXPECT_EQ(gif.imageCount(), 4);
  QImage first;
  ASSERT_TRUE(gif.read(&first));
  EXPECT_EQ(first.size(), QSize(16, 8));
  EXPECT_EQ(first.pixel(0, 0), qRgb(255, 255, 255));
  // 25 frames a second is 1000 / 25 = 40 milliseconds a frame.
  EXPECT_EQ(gif.nextImageDelay(), 40);

  // A library cut in its last record gives no GIF at all, and says which entry broke.
  auto bytes = testing::ReadFileBytes(dir.file("walk.KDX"));
  // One byte less damages the last record and leaves entries 0 to 2 readable, so the message has
  // to name frame 3, counted from 0.
  bytes.pop_back();
  testing::WriteFileBytes(dir.file("cut.KDX"), bytes);
  auto cut = RunTool({"extract", dir.file("cut.KDX"), dir.file("cut.gif")});
  EXPECT_EQ(cut.code, 1);
  EXPECT_NE(cut.err.find("frame 3 cannot be read"), std::string::npos) << cut.err;
  // Three good frames are not enough: a failed export must leave no partial animation behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("cut.gif")));
}

TEST(Cli, ALibraryIsNotConvertedAgain) {
  TempDir dir;
  WriteSmallFlic(dir.file("walk.flc"));
  ASSERT_EQ(RunTool({"convert", dir.file("walk.flc")}).code, 0);
  const auto before = testing::ReadFileBytes(dir.file("walk.KDX"));
  // With --yes the refusal cannot come from the question about replacing. The library name derived
  // from walk.KDX is walk.KDX itself, so going ahead would overwrite the input; the byte
  // comparison shows it is untouched.
  auto r = RunTool({"convert", "--yes", dir.file("walk.KDX")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("a KDX library already"), std::string::npos) << r.err;
  EXPECT_EQ(testing::ReadFileBytes(dir.file("walk.KDX")), before);
}

}  // namespace
}  // namespace zorvan
