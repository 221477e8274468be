#include "common/translation.h"

#include <libintl.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// glibc's count of catalogue changes: raised when the language changes under a running program,
// so that gettext looks its texts up again instead of answering from its cache.
extern "C" int _nl_msg_cat_cntr;

namespace zorvan {

namespace {

std::optional<Language> language_in_use;

// The language part of a locale name ("ru" of "ru_RU.UTF-8@latin"), lower-cased.
std::string LanguagePart(std::string_view name) {
  const size_t end = name.find_first_of("_.@");
  std::string part(name.substr(0, end));
  for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return part;
}

std::optional<Language> CatalogueLanguage(std::string_view code) {
  if (code == "ru") return Language::Russian;
  if (code == "en") return Language::English;
  return std::nullopt;
}

// Where the program's catalogues are: share/locale beside its bin folder when installed, else the
// build tree's own.
std::filesystem::path LocaleFolder(const char* code, const std::string& domain) {
  const std::filesystem::path file = std::filesystem::path(code) / "LC_MESSAGES" / (domain + ".mo");
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "locale";
    if (std::filesystem::exists(installed / file, ec)) return installed;
  }
#ifdef ZORVAN_BUILD_LOCALE_DIR
  if (std::filesystem::exists(std::filesystem::path(ZORVAN_BUILD_LOCALE_DIR) / file, ec))
    return ZORVAN_BUILD_LOCALE_DIR;
#endif
  return {};
}

}  // namespace

std::optional<LanguageChoice> ParseLanguageChoice(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "auto") return LanguageChoice::Auto;
  if (lower == "ru") return LanguageChoice::Russian;
  if (lower == "en") return LanguageChoice::English;
  return std::nullopt;
}

const char* LanguageChoiceName(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::Russian:
      return "ru";
    case LanguageChoice::English:
      return "en";
    case LanguageChoice::Auto:
      break;
  }
  return "auto";
}

std::optional<Language> LocaleLanguage(const EnvironmentLookup& getenv) {
  if (const char* list = getenv("LANGUAGE"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      if (auto language = CatalogueLanguage(LanguagePart(rest.substr(0, colon)))) return language;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    if (!value || !*value) continue;
    const std::string language = LanguagePart(value);
    if (language == "c" || language == "posix") return std::nullopt;
    return language == "ru" ? Language::Russian : Language::English;
  }
  return std::nullopt;
}

Language DecideLanguage(LanguageChoice choice, Program program, const EnvironmentLookup& getenv) {
  if (choice == LanguageChoice::Russian) return Language::Russian;
  if (choice == LanguageChoice::English) return Language::English;
  if (auto language = LocaleLanguage(getenv)) return *language;
  return program == Program::Window ? Language::Russian : Language::English;
}

Language DecideLanguage(LanguageChoice choice, Program program) {
  return DecideLanguage(choice, program, [](const char* name) { return std::getenv(name); });
}

bool UseLanguage(Language language, const std::string& domain) {
  const char* code = language == Language::Russian ? "ru" : "en";
  const std::filesystem::path folder = LocaleFolder(code, domain);
  language_in_use = language;
  if (!folder.empty()) bindtextdomain(domain.c_str(), folder.c_str());
  // The catalogues are UTF-8, and so is every text the programs show, whatever the locale says.
  bind_textdomain_codeset(domain.c_str(), "UTF-8");
  // The system's own reasons (strerror) come from glibc's catalogue, which the C locale would
  // otherwise spell in ASCII ("Net takogo fajla").
  bind_textdomain_codeset("libc", "UTF-8");
  textdomain(domain.c_str());
  // gettext translates nothing in the C locale, and a locale the variables name but the machine
  // has not generated leaves the program in it. Messages then take C.UTF-8, which every glibc
  // system carries, and the language comes from LANGUAGE, which gettext reads before the locale.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  setenv("LANGUAGE", code, 1);
  ++_nl_msg_cat_cntr;
  return !folder.empty();
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

Language CurrentLanguage() {
  return language_in_use.value_or(Language::Russian);
}

std::optional<Language> LanguageInUse() {
  return language_in_use;
}

const char* Tr(const char* russian) {
  // gettext answers the empty text with the catalogue's header.
  return *russian ? gettext(russian) : russian;
}

const char* TrEn(const char* english) {
  return *english ? gettext(english) : english;
}

const char* TrEnN(const char* singular, const char* plural, unsigned long long count) {
  return ngettext(singular, plural, static_cast<unsigned long>(count));
}

}  // namespace zorvan
