/*
 * Answers --help and --version straight from the command line and hands every other run to
 * RunZorvan, whose result becomes the exit code. The arguments are scanned in order and the first
 * of these options wins wherever it stands, so "a.flc --version" prints the version and opens
 * nothing.
 */
#include <cstdio>
#include <cstring>

#include "common/translation.h"
#include "common/version.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "ui/desktop_settings.h"
#include "ui/zorvan_program.h"

namespace {

constexpr const char kHelp[] = ZORVAN_TEXT_EN(
    "usage: zorvan [Qt options] [FILE|FOLDER...]\n"
    "\n"
    "The window program of Zorvan: converts FLIC animations (.flc, .fli), IMG animations (.img),\n"
    "animated GIF, WebP and Aseprite files and numbered picture sequences\n"
    "(BMP, PNG, JPEG, TGA, TIFF, WebP, GIF) into KDX sprite libraries, showing each frame as it\n"
    "goes, and shows KDX libraries.\n"
    "\n"
    "Each FILE is opened as if double-clicked (an animation is converted, a .KDX library shown);\n"
    "a FOLDER is shown in the file list. Qt's standard options (-platform NAME, -style NAME)\n"
    "are taken as well.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "zorvan-cli converts without a display; see zorvan(1) and zorvan-cli(1).\n");

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that they need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      // Needs neither the settings file nor a language, unlike the help below.
      std::printf("zorvan %s\n", zorvan::kVersion);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // In the language the windows would speak: the one chosen in the settings file, else the
      // locale's.
      zorvan::UseLanguage(
          zorvan::DecideLanguage(
              zorvan::ReadLanguageChoice(zorvan::IniFile::Load(zorvan::ui::ProgramSettingsFile())),
              zorvan::Program::Window),
          "zorvan");
      // UseLanguage has to run first, since TrEn looks the text up at this moment. fputs takes it
      // as plain text, so a percent sign in a translation prints as it is.
      std::fputs(zorvan::TrEn(kHelp), stdout);
      return 0;
    }
  }
  // The scan removed nothing: Qt's options and the file names arrive as typed.
  return zorvan::ui::RunZorvan(argc, argv);
}
