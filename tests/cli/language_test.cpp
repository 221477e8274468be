#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include "cli/cli_run.h"
#include "common/translation.h"
#include "support/img_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::TempDir;

// The tool run through the shell in folder, with only the locale's variables given (none of the
// ones the test's own environment may hold); stdout and stderr together.
struct LocaleRun {
  int code;
  std::string out, err;
};
LocaleRun Tool(const std::string& folder, const std::string& locale, const std::string& args) {
  const std::string out = folder + "/.stdout", err = folder + "/.stderr";
  const std::string command = "cd '" + folder +
                              "' && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + locale +
                              " " ZORVAN_CLI " " + args + " >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

bool HasCyrillic(const std::string& text) {
  // U+0400..U+04FF in UTF-8.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

// Sources of every kind, good, damaged, unfinished and refused, and a library made from one.
class CliLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteSmallFlic(dir_.file("good.flc"));
    testing::WriteSmallFlic(dir_.file("unfinished.flc"), 2);
    testing::WriteSmallFlic(dir_.file("cut.flc"));
    auto bytes = testing::ReadFileBytes(dir_.file("cut.flc"));
    bytes.resize(bytes.size() - 40);
    testing::WriteFileBytes(dir_.file("cut.flc"), bytes);
    testing::WriteFileBytes(dir_.file("junk.flc"), std::vector<uint8_t>(200, 7));
    testing::WriteFileBytes(dir_.file("junk.img"), {'n', 'o'});
    testing::ImgBuilder().Record().Block(2, 0, testing::ImgRun(5, 12)).WriteTo(dir_.file("t.img"));
    testing::WriteFileBytes(dir_.file("junk.gif"), {'G', 'I', 'F', '8', '9', 'a', 1});
    testing::WriteFileBytes(dir_.file("junk.aseprite"), std::vector<uint8_t>(64, 0));
    QImage dot(4, 3, QImage::Format_RGB32);
    dot.fill(qRgb(1, 2, 3));
    dot.save(QString::fromStdString(dir_.file("seq0000.png")));
    testing::WriteFileBytes(dir_.file("seq0001.png"), {0x89, 'P', 'N', 'G', 13, 10, 26, 10});
    dot.save(QString::fromStdString(dir_.file("pic.png")));
    testing::WriteFileBytes(dir_.file("junk.KDX"), std::vector<uint8_t>(30, 1));
    ASSERT_EQ(mkfifo(dir_.file("pipe.flc").c_str(), 0600), 0);
    ASSERT_EQ(Tool(dir_.path().string(), "", "convert --no-settings good.flc -o lib.KDX").code, 0);
  }

  const std::vector<std::string> kRuns = {
      "convert --no-settings --yes --img-width 4 --img-height 3 --report json good.flc t.img "
      "unfinished.flc cut.flc junk.flc junk.img junk.gif junk.aseprite seq0000.png pic.png "
      "lib.KDX pipe.flc missing.flc",
      "convert --no-settings --save-bmp --img-width 4 --img-height 3 t.img",
      "convert --no-settings good.flc",
      "convert --bogus",
      "convert",
      "convert -o a.KDX good.flc cut.flc",
      "info lib.KDX",
      "info junk.KDX",
      "info missing.KDX",
      "extract lib.KDX frames",
      "extract lib.KDX frames",
      "extract lib.KDX out.gif",
      "extract --sheet lib.KDX sheet.png",
      "extract junk.KDX frames2",
      "extract --fps 99 lib.KDX x.gif",
      "palette colours.gpl",
      "palette colours.doc",
      "frobnicate",
      "--language de info lib.KDX",
  };
  TempDir dir_;
};

// An English-speaking user on a machine that has generated no locale but C.UTF-8 reads no
// Russian, whatever the tool was given; --language en says the same in a Russian locale.
TEST_F(CliLanguage, EnglishLocaleOrChoiceShowsNoCyrillic) {
  for (const char* locale : {"LANG=en_US.UTF-8", "LC_ALL=de_DE.UTF-8", "LANG=ru_RU.UTF-8"}) {
    const bool choose = std::string(locale) == "LANG=ru_RU.UTF-8";
    for (const std::string& args : kRuns) {
      // A language the tool does not have is refused in the locale's.
      if (choose && args.rfind("--language", 0) == 0) continue;
      SCOPED_TRACE(std::string(locale) + " " + args);
      const LocaleRun r =
          Tool(dir_.path().string(), locale, (choose ? "--language en " : "") + args);
      EXPECT_FALSE(HasCyrillic(r.err)) << r.err;
      EXPECT_FALSE(HasCyrillic(r.out)) << r.out;
    }
  }
}

// A Russian locale, LANGUAGE or --language ru give the status lines and endings in Russian; the
// JSON report keeps its keys and values in English and names the kind of failure in its code.
TEST_F(CliLanguage, RussianLocaleOrChoiceGivesRussianLinesAndStableCodes) {
  struct Case {
    std::string locale, option;
  };
  const Case cases[] = {{"LANG=ru_RU.UTF-8", ""},
                        {"LANGUAGE=ru LANG=en_US.UTF-8", ""},
                        {"LANG=en_US.UTF-8", "--language ru "},
                        {"", "--language=ru "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale + " " + c.option);
    const LocaleRun r = Tool(dir_.path().string(), c.locale,
                             c.option +
                                 "convert --no-settings --yes --report json good.flc "
                                 "unfinished.flc cut.flc junk.flc lib.KDX pipe.flc");
    EXPECT_NE(r.err.find("good.KDX : 16 x 8 пиксел"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("junk.flc: библиотека не записана: Плохой флик"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cut.flc: ошибка: Плохой кадр 4"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--accept-unfinished"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no library was written"), std::string::npos) << r.err;
    const std::string codes[] = {"null",           "\"unfinished\"",   "\"bad-frame\"",
                                 "\"bad-source\"", "\"not-a-source\"", "\"not-a-regular-file\""};
    std::istringstream lines(r.out);
    std::string line;
    for (const std::string& code : codes) {
      ASSERT_TRUE(std::getline(lines, line)) << r.out;
      EXPECT_NE(line.find(",\"code\":" + code), std::string::npos) << line;
      EXPECT_TRUE(line.find("\"result\":\"done\"") != std::string::npos ||
                  line.find("\"result\":\"refused\"") != std::string::npos ||
                  line.find("\"result\":\"failed\"") != std::string::npos)
          << line;
    }
  }
  // The settings file's choice counts where no option says otherwise.
  std::ofstream(dir_.file("ru.INI")) << "[Common]\nLanguage=ru\n";
  const LocaleRun set =
      Tool(dir_.path().string(), "LANG=en_US.UTF-8", "convert --settings ru.INI --yes junk.flc");
  EXPECT_NE(set.err.find("библиотека не записана"), std::string::npos) << set.err;
  // The completion script reads the help's option names, the same in every language.
  EXPECT_EQ(Tool(dir_.path().string(), "LANG=ru_RU.UTF-8", "--completion bash").out,
            Tool(dir_.path().string(), "", "--completion bash").out);
  const LocaleRun over = Tool(dir_.path().string(), "LANG=en_US.UTF-8",
                              "--language en convert --settings ru.INI --yes junk.flc");
  EXPECT_NE(over.err.find("junk.flc: no library was written: Not a valid FLIC file"),
            std::string::npos)
      << over.err;
}

}  // namespace
}  // namespace zorvan
