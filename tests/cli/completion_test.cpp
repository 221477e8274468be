#include "cli/completion.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using cli::HelpOption;

std::string Describe(const std::vector<HelpOption>& options) {
  std::string s;
  for (const HelpOption& o : options) s += o.name + (o.value.empty() ? "" : " " + o.value) + ";";
  return s;
}

TEST(Completion, OptionsAreReadFromEveryFormOfHelpLine) {
  struct Case {
    const char* help;
    const char* options;
  };
  const Case cases[] = {
      {"  --yes                   replace without asking\n", "--yes;"},
      {"  --settings FILE         defaults from FILE\n", "--settings FILE;"},
      {"  --frame-size-mode N  0..3 (default: 2)\n", "--frame-size-mode N;"},
      {"  --write-frames / --no-write-frames  (default: on)\n",
       "--write-frames;--no-write-frames;"},
      {"  -j N, --jobs N   files at once\n", "-j N;--jobs N;"},
      {"  --fps=N  frames a second\n", "--fps N;"},
      {"usage: zorvan-cli extract LIB.KDX OUT.gif [--fps N]\n", "--fps N;"},
      // In prose a capitalised word after an option is not its value; quotes and commas go.
      {"With --save-bmp IMG frames are written too.\n", "--save-bmp;"},
      {"'zorvan-cli <command> --help' tells more, see --yes.\n", "--help;--yes;"},
      // Hyphenated words and negative numbers are no options.
      {"a non-zero exit, zorvan-cli, -255..255, 64-colour\n", ""},
      // An option named twice is listed once, with the value wherever it was given.
      {"Use --settings to name one.\n  --settings FILE  the file\n", "--settings FILE;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(cli::OptionsInHelp(c.help)), c.options) << c.help;
}

TEST(Completion, CommandsAreTheListUnderCommands) {
  const std::string help =
      "usage: zorvan-cli <command> [options] ...\n\ncommands:\n"
      "  convert [options] FILE...   convert\n  info LIB.KDX   show\n"
      "  extract LIB.KDX DIR\n              continued description\n"
      "  extract LIB.KDX OUT.gif   the same command in another form\n\noptions:\n"
      "  --version   print the version\n";
  EXPECT_EQ(cli::CommandsInHelp(help), (std::vector<std::string>{"convert", "info", "extract"}));
}

}  // namespace
}  // namespace zorvan
