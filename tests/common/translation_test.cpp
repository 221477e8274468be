#include "common/translation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zorvan {
namespace {

// The language comes from the variables themselves, in gettext's order, whatever locales the
// machine has generated; the programs differ only where nothing says Russian or another language.
TEST(LanguageDecision, FollowsTheChoiceThenTheVariablesThenTheProgram) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    Language window, cli;
  };
  const Case cases[] = {
      {{}, Language::Russian, Language::English},
      {{{"LANG", "C.UTF-8"}}, Language::Russian, Language::English},
      {{{"LANG", "POSIX"}}, Language::Russian, Language::English},
      {{{"LANG", "ru_RU.UTF-8"}}, Language::Russian, Language::Russian},
      {{{"LANG", "en_US.UTF-8"}}, Language::English, Language::English},
      {{{"LANG", "de_DE.UTF-8"}}, Language::English, Language::English},
      // The first variable set decides, an empty one counting as unset.
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "ru_UA"}, {"LANG", "en_GB"}},
       Language::Russian,
       Language::Russian},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, Language::English, Language::English},
      {{{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}, Language::Russian, Language::English},
      // LANGUAGE first: its first language with a catalogue, the rest when it has none.
      {{{"LANGUAGE", "de:ru:en"}, {"LANG", "en_US.UTF-8"}}, Language::Russian, Language::Russian},
      {{{"LANGUAGE", "en"}, {"LC_ALL", "ru_RU.UTF-8"}}, Language::English, Language::English},
      {{{"LANGUAGE", "fr"}, {"LANG", "ru_RU.UTF-8"}}, Language::Russian, Language::Russian},
  };
  for (const Case& c : cases) {
    const EnvironmentLookup lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(DecideLanguage(LanguageChoice::Auto, Program::Window, lookup), c.window);
    EXPECT_EQ(DecideLanguage(LanguageChoice::Auto, Program::Cli, lookup), c.cli);
    for (Program p : {Program::Window, Program::Cli}) {
      EXPECT_EQ(DecideLanguage(LanguageChoice::English, p, lookup), Language::English);
      EXPECT_EQ(DecideLanguage(LanguageChoice::Russian, p, lookup), Language::Russian);
    }
  }
  EXPECT_EQ(ParseLanguageChoice("RU"), LanguageChoice::Russian);
  EXPECT_EQ(ParseLanguageChoice("en"), LanguageChoice::English);
  EXPECT_EQ(ParseLanguageChoice("auto"), LanguageChoice::Auto);
  EXPECT_EQ(ParseLanguageChoice("ru_RU"), std::nullopt);
  EXPECT_EQ(ParseLanguageChoice(""), std::nullopt);
}

// glibc's gettext serves the chosen catalogue on a machine that has generated no locale but C,
// and goes back when the choice changes; the system's texts stay as written in Russian.
TEST(UseLanguage, ServesTheCatalogueWithoutAGeneratedLocale) {
  ASSERT_TRUE(UseLanguage(Language::English, "zorvan-cli"));
  EXPECT_EQ(CurrentLanguage(), Language::English);
  EXPECT_STREQ(Tr("Плохой флик"), "Not a valid FLIC file");
  EXPECT_STREQ(TrEn("zorvan-cli: --language takes ru, en or auto, not '%s'\n"),
               "zorvan-cli: --language takes ru, en or auto, not '%s'\n");
  EXPECT_STREQ(Tr(""), "");

  ASSERT_TRUE(UseLanguage(Language::Russian, "zorvan-cli"));
  EXPECT_STREQ(Tr("Плохой флик"), "Плохой флик");
  EXPECT_STREQ(TrEn("zorvan-cli: --language takes ru, en or auto, not '%s'\n"),
               "zorvan-cli: --language принимает ru, en или auto, а не «%s»\n");

  // The window program's catalogue: English for the system's texts, none needed for Russian.
  EXPECT_TRUE(UseLanguage(Language::English, "zorvan"));
  EXPECT_STREQ(Tr("Плохой флик"), "Not a valid FLIC file");
  UseLanguage(Language::Russian, "zorvan");
  EXPECT_STREQ(Tr("Плохой флик"), "Плохой флик");
}

}  // namespace
}  // namespace zorvan
