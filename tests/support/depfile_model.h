#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvan::testing {

// How GNU Make (4.3) and Ninja (1.11) read the names of a depfile's rule, as a model that the
// depfile fuzzer checks the writer against and a test checks against the tools themselves.

// The one name that both tools read from text, a name of a rule as it stands between its blanks
// (escapes and all); nothing when either reads something else: several names, none, an end of
// the rule, a variable, a pattern (a "%" in a target), an archive member ("lib(member)"), or a
// name that Make reads another way on some systems (a leading "~" is a home folder, brackets a
// wildcard that matches the files there are).
std::optional<std::string> DepfileReadBack(std::string_view text, bool target);

// True when some text reads back as name under both tools' rules (DepfileReadBack).
bool DepfileExpressible(std::string_view name, bool target);

// True when a tool misreads name only on some systems or in some places of a rule, so that a run
// on one system, the name in one place, may yet read it back: a home folder ("~"), a wildcard
// over the files there are, a variable ("=", as the first prerequisite), an archive member (which
// Make's database names as it stands).
bool DepfileMisreadElsewhere(std::string_view name, bool target);

// What each tool makes of a name that it reads as the same file: Make drops a leading "./", Ninja
// puts every path in its canonical form ("a//b/./c" is "a/b/c").
std::string MakeSpelling(std::string_view name);
std::string NinjaSpelling(std::string_view name);

}  // namespace zorvan::testing
