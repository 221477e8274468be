#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "conversion/conversion_result.h"

namespace zorvan::cli {

// The whole command-line tool behind main(), with its streams given so tests can run it.
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::FILE* in);

// Sets the language of every text the tool prints, before anything is printed: --language ru|en
// (taken out of args) wins, then the Language setting of the settings file the conversion reads
// (--settings FILE, none with --no-settings, else the window program's), then the locale's
// variables; English by default. False, with the reason on err, for a language it does not have.
bool ChooseLanguage(std::vector<std::string>& args, std::FILE* err);

// The line that closes a file's conversion on stderr: the library and the frames stored in it,
// or why it did not end done.
std::string EndingMessage(const std::string& file, const ConversionResult& result);

}  // namespace zorvan::cli
