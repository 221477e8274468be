#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/translation.h"

// The texts a person reads come from gettext catalogues. Two kinds of source text share one
// lookup: the system's own texts (messages, captions, status lines, the conversions' results and
// reasons), written in Russian and shown unchanged in the Russian choice, and the command-line
// tool's own texts, written in English. A catalogue turns each into the other language; no two
// source texts of the kinds can be the same, so one catalogue per program and language holds both.
//
// Formats keep printf's placeholders; a translation may reorder them with numbered ones
// ("%2$s ... %1$s"), as gettext's c-format allows and msgfmt checks.

namespace zorvan {

enum class Language { Russian, English };

// What the user chose: the setting Language (auto / ru / en), the CLI's --language.
enum class LanguageChoice { Auto, Russian, English };

// The program whose default applies when nothing is chosen: the window program speaks Russian in a
// Russian locale and in the C/POSIX locale, the CLI only in a Russian locale.
enum class Program { Window, Cli };

// "auto", "ru", "en" (any case); nothing for anything else.
std::optional<LanguageChoice> ParseLanguageChoice(std::string_view text);
const char* LanguageChoiceName(LanguageChoice choice);

using EnvironmentLookup = std::function<const char*(const char*)>;

// The language of the locale the variables name, in gettext's order: LANGUAGE (its first listed
// language that has a catalogue here), then the first of LC_ALL, LC_MESSAGES, LANG that is set.
// Decided from the variables themselves, whether or not the locale they name is generated on
// this machine. Nothing when they name the C/POSIX locale or nothing at all.
std::optional<Language> LocaleLanguage(const EnvironmentLookup& getenv);

// An explicit choice wins; else the locale's language; else the program's default.
Language DecideLanguage(LanguageChoice choice, Program program, const EnvironmentLookup& getenv);
// The same from the process's own environment.
Language DecideLanguage(LanguageChoice choice, Program program);

// Makes Tr and TrEn answer in `language` from the program's catalogue `domain` (installed as
// share/locale/LANG/LC_MESSAGES/DOMAIN.mo beside the program's bin folder, or in the build tree).
// It forces the language through gettext whatever locale the machine has generated; call it once
// at start, before threads. False when the catalogue for a translated language was not found:
// the texts then stay as written.
bool UseLanguage(Language language, const std::string& domain);
// The language UseLanguage set; Russian until then (the system's texts as written).
Language CurrentLanguage();
// The language UseLanguage set; nothing until it is called (every text stays as written).
std::optional<Language> LanguageInUse();

// A system text (Russian source) in the chosen language.
const char* Tr(const char* russian) __attribute__((format_arg(1)));
// A text of the command-line tool (English source) in the chosen language.
const char* TrEn(const char* english) __attribute__((format_arg(1)));
// The same for a text about a count: the catalogue picks the form the language gives that count.
const char* TrEnN(const char* singular, const char* plural, unsigned long long count)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));

// A text of printf's format and its arguments; a translated format may number its placeholders.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Mark a text for the catalogue where it is defined (a table, a constant); Tr or TrEn translates
// it where it is shown.
#define ZORVAN_TEXT(russian) russian
#define ZORVAN_TEXT_EN(english) english

}  // namespace zorvan
