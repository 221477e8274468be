// The model of how Make and Ninja read a depfile's names (tests/support/depfile_model), which the
// depfile fuzzer holds the writer to, held here to the tools themselves: every byte alone, at the
// start and the end of a name, before and after a space, "#", ":" and a backslash; pairs of the
// characters either tool reads specially; bytes that are no UTF-8. Each name goes into a depfile
// as the writer spells it (or, refused, as it would spell it), as a target and as a
// prerequisite, and each tool must read back what the model says, or, where the model says no
// name comes back, not the name. All the names go to each tool in one run; a name that makes a
// tool refuse the whole file is taken out and the run made again, and a name whose reading its
// neighbours may have changed (a file already named) is read again alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/outside_text.h"
#include "support/depfile_model.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A command in folder through the shell, out of reach of a Make that runs the tests; its stdout
// and stderr together.
int runs = 0;  // of the tools, for the summary

std::string Run(const fs::path& folder, const std::string& command) {
  ++runs;
  const std::string log = (folder / ".log").string();
  const std::string line = "cd '" + folder.string() +
                           "' && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL HOME='" + folder.string() +
                           "' " + command + " >'" + log + "' 2>&1";
  [[maybe_unused]] const int status = std::system(line.c_str());
  return Slurp(log);
}

bool Installed(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// One name of the table, as a target or as a prerequisite.
struct Item {
  std::string name;
  bool target = false;
  std::string text;  // as the writer spells it in a rule
  bool accepted = false;
  std::optional<std::string> model;  // what the model says both tools read back
};

// A name as the writer spells it, or as it would were it not refused: "\ ", "\#", "$$", "\:", the
// backslashes before a space or "#" doubled.
std::string Spelled(const std::string& name) {
  std::string text;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == ' ' || c == '#') {
      for (size_t k = i; k > 0 && name[k - 1] == '\\'; --k) text += '\\';
      text += '\\';
    } else if (c == '$') {
      text += '$';
    } else if (c == ':') {
      text += '\\';
    }
    text += c;
  }
  return text;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  const std::string marks[] = {" ", "#", ":", "\\"};
  for (int b = 1; b < 256; ++b) {
    const std::string c(1, static_cast<char>(b));
    for (const std::string& name : {c, c + "z", "a" + c, "a" + c + "z"}) names.push_back(name);
    for (const std::string& mark : marks) {
      names.push_back("a" + c + mark + "z");
      names.push_back("a" + mark + c + "z");
    }
  }
  const std::string specials[] = {" ", "#", ":", "\\", "$", "%", "=", "~",
                                  "(", ")", "[", "]",  ".", "/", "-", "'"};
  for (const std::string& x : specials)
    for (const std::string& y : specials)
      for (const std::string& name : {x + y, "a" + x + y, x + y + "z", "a" + x + y + "z"})
        names.push_back(name);
  // Bytes that belong to no UTF-8 character, and forms either tool reads in its own way.
  for (const char* name : {"\xff\xfe",
                           "a\xc3",
                           "\xc3(",
                           "\xe0\x80\x80",
                           "\xed\xa0\x80z",
                           "\xf4\x90\x80\x80",
                           "\xc0\xaf",
                           "a\x80z",
                           "~",
                           "~/z",
                           "~root",
                           "g[a]b",
                           "a(b)",
                           "lib.a(m.o)",
                           "-lz",
                           "./z",
                           "././z",
                           "a//z",
                           "a/./z",
                           "a/../z",
                           "../z",
                           "/z",
                           "z/",
                           "*",
                           "a?z",
                           "a\\\\ z",
                           "a\\\\\\ z",
                           "a\\\\#z",
                           "a\\\\"})
    names.push_back(name);
  std::set<std::string> seen;
  std::vector<std::string> unique;
  for (const std::string& n : names)
    if (seen.insert(n).second) unique.push_back(n);
  return unique;
}

using Readings = std::map<size_t, std::vector<std::string>>;  // by item; absent: refused

// The lines of a file that its items occupy, one blank line after each.
std::map<int, size_t> LineItems(const std::vector<size_t>& items,
                                const std::function<std::string(size_t)>& rule, std::string& text) {
  std::map<int, size_t> by_line;
  int line = 1;
  for (const size_t k : items) {
    const std::string r = rule(k);
    const int lines = 1 + static_cast<int>(std::count(r.begin(), r.end(), '\n'));
    for (int l = 0; l < lines; ++l) by_line[line + l] = k;
    line += lines + 1;
    text += r + "\n\n";
  }
  return by_line;
}

// What Make reads: prerequisites as each is made (the match-anything rule writes $@, one name,
// before the marker zqK that a rule of its own adds, so that the name ends its line as the last of
// a depfile's prerequisites does), targets from its database of files (-p).
Readings MakeReadings(const fs::path& folder, const std::vector<Item>& all,
                      const std::vector<size_t>& items);

// The targets in a run of their own, the prerequisites in another: a target read as a pattern
// would make the prerequisites.
Readings MakeReadingsOf(const fs::path& folder, const std::vector<Item>& all,
                        std::vector<size_t> items) {
  Readings readings;
  if (items.empty()) return readings;
  const std::regex fatal(R"(^all\.d:(\d+): \*\*\*)");
  for (;;) {
    std::string rules;
    const auto rule = [&](size_t k) {
      return all[k].target ? all[k].text + ": zp" + std::to_string(k)
                           : "t" + std::to_string(k) + ": " + all[k].text + "\n\nt" +
                                 std::to_string(k) + ": zq" + std::to_string(k);
    };
    const std::map<int, size_t> by_line = LineItems(items, rule, rules);
    Write((folder / "all.d").string(), rules);
    std::string goals;
    for (const size_t k : items)
      if (!all[k].target) goals += " t" + std::to_string(k);
    Write((folder / "Makefile").string(),
          "MAKEFLAGS += -rR\nSHELL := /bin/false\n.SUFFIXES:\nall:" + goals +
              "\nMakefile all.d: ;\ninclude all.d\n%:: ; $(file >>got,$@)\n");
    fs::remove(folder / "got");
    // Every item here is a target, or every one a prerequisite: one run tells them.
    const bool targets = !items.empty() && all[items[0]].target;
    const std::string made = targets ? "" : Run(folder, "make -k -B -s all");
    const std::string built = Slurp((folder / "got").string());
    const std::string database = targets ? Run(folder, "make -p -q -s zzz-nothing") : "";
    // A rule that stops Make stops it at its line: that name is taken out.
    std::smatch m;
    std::istringstream told(made + database);
    std::optional<size_t> stopper;
    for (std::string line; std::getline(told, line);)
      if (std::regex_search(line, m, fatal)) {
        const auto at = by_line.find(std::stoi(m[1]));
        if (at != by_line.end()) stopper = at->second;
        break;
      }
    if (stopper) {
      items.erase(std::find(items.begin(), items.end(), *stopper));
      continue;
    }
    for (const size_t k : items) readings[k];
    std::istringstream got(built);
    std::vector<std::string> names;
    const std::regex marker(R"(^zq(\d+)$)"), goal(R"(^t(\d+)$)");
    for (std::string name; std::getline(got, name);) {
      if (std::regex_match(name, m, marker)) {
        readings[std::stoul(m[1])] = names;
        names.clear();
      } else if (std::regex_match(name, m, goal)) {
        // The rule's own target closes its names too, when a variable took its marker.
        if (!names.empty()) readings[std::stoul(m[1])] = names;
        names.clear();
      } else if (name != "all") {
        names.push_back(name);
      }
    }
    bool files = false;
    std::istringstream lines(database);
    const std::regex target(R"(^(.*): zp(\d+)$)");
    for (std::string line; std::getline(lines, line);) {
      if (line == "# Files") files = true;
      if (line.rfind("# files hash-table stats", 0) == 0) files = false;
      if (files && std::regex_match(line, m, target)) readings[std::stoul(m[2])].push_back(m[1]);
    }
    return readings;
  }
}

Readings MakeReadings(const fs::path& folder, const std::vector<Item>& all,
                      const std::vector<size_t>& items) {
  std::vector<size_t> targets, prerequisites;
  for (const size_t k : items) (all[k].target ? targets : prerequisites).push_back(k);
  Readings readings = MakeReadingsOf(folder, all, prerequisites);
  readings.merge(MakeReadingsOf(folder, all, targets));
  return readings;
}

// What Ninja reads, without running anything (-n -d explain): a prerequisite it finds missing as
// "output NAME of phony edge ...", before the marker zqK; a target as the name it expected to be
// the edge's own ("got 'NAME'").
Readings NinjaReadings(const fs::path& folder, const std::vector<Item>& all,
                       std::vector<size_t> items) {
  Readings readings;
  for (;;) {
    std::string manifest = "rule r\n  command = :\n  depfile = $out.d\n";
    for (const size_t k : items) {
      const std::string edge = (all[k].target ? "r" : "o") + std::to_string(k);
      manifest += "build " + edge + ": r\n";
      Write((folder / (edge + ".d")).string(),
            all[k].target
                ? all[k].text + ": zp" + std::to_string(k) + "\n"
                : edge + ": " + all[k].text + "\n\n" + edge + ": zq" + std::to_string(k) + "\n");
    }
    Write((folder / "build.ninja").string(), manifest);
    const std::string told = Run(folder, "ninja -n -d explain");
    std::smatch m;
    // A name that ends its line's rule in a backslash joins the next line, the marker's.
    const std::regex fatal(R"(ninja: error: (?:dependency cycle: )?([or])(\d+)(?:\.d: | -> ))");
    if (std::regex_search(told, m, fatal)) {
      const size_t k = std::stoul(m[2]);
      const auto at = std::find(items.begin(), items.end(), k);
      if (at == items.end()) return readings;  // the whole run is refused: nothing is read
      items.erase(at);
      continue;
    }
    for (const size_t k : items) readings[k];
    std::istringstream lines(told);
    const std::regex missing(
        R"(^ninja explain: output (.*) of phony edge with no inputs doesn't exist$)");
    const std::regex expected(
        R"(^ninja explain: expected depfile 'r(\d+)\.d' to mention 'r\d+', got '(.*)'$)");
    const std::regex marker(R"(^zq(\d+)$)");
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_match(line, m, missing)) {
        const std::string name = m[1];
        if (std::regex_match(name, m, marker)) {
          readings[std::stoul(m[1])] = names;
          names.clear();
        } else {
          names.push_back(name);
        }
      } else if (std::regex_match(line, m, expected)) {
        readings[std::stoul(m[1])].push_back(m[2]);
      }
    }
    return readings;
  }
}

std::string Shown(const std::optional<std::vector<std::string>>& read) {
  if (!read) return "(refused)";
  std::string text;
  for (const std::string& n : *read) text += "[" + cli::Shown(n) + "]";
  return text;
}

// What an item's reading should be, against what a tool read: empty when they agree.
std::string Disagreement(const Item& item, const std::optional<std::vector<std::string>>& read,
                         const std::string& tool, const fs::path& folder) {
  const bool make = tool == "Make";
  const auto spelled = [&](const std::string& name) {
    return make ? testing::MakeSpelling(name) : testing::NinjaSpelling(name);
  };
  const bool one = read && read->size() == 1;
  if (item.model) {
    const std::string want = spelled(*item.model);
    if (one && (*read)[0] == want) return {};
    // A file that is there is no missing prerequisite, and Ninja's explanation names none.
    std::error_code ec;
    if (!make && !item.target && read && read->empty() && fs::exists(folder / want, ec)) return {};
    return tool + " read " + Shown(read) + ", the model says [" + cli::Shown(want) + "]";
  }
  if (one && (*read)[0] == spelled(item.name)) return "the name back";
  return {};
}

TEST(DepfileTools, TheModelReadsNamesAsMakeAndNinjaDo) {
  if (!Installed("make") || !Installed("ninja")) GTEST_SKIP() << "make or ninja is not installed";
  std::vector<Item> items;
  for (const std::string& name : Names()) {
    for (const bool target : {false, true}) {
      Item item;
      item.name = name;
      item.target = target;
      const std::optional<std::string> written = cli::DepfilePath(name, target);
      item.accepted = written.has_value();
      item.text = written.value_or(Spelled(name));
      item.model = testing::DepfileReadBack(item.text, target);
      items.push_back(item);
    }
  }
  std::vector<size_t> every(items.size());
  for (size_t k = 0; k < items.size(); ++k) every[k] = k;
  TempDir make_dir, ninja_dir;
  // What a bracket in a name would match, for Make's wildcard.
  Write(make_dir.file("gab"), "");
  // In runs of a few hundred names: a name that stops a tool costs a run of those alone.
  Readings make, ninja;
  for (size_t from = 0; from < every.size(); from += 400) {
    const std::vector<size_t> some(
        every.begin() + static_cast<long>(from),
        every.begin() + static_cast<long>(std::min(from + 400, every.size())));
    make.merge(MakeReadings(make_dir.path(), items, some));
    ninja.merge(NinjaReadings(ninja_dir.path(), items, some));
  }
  const auto reading = [](const Readings& r, size_t k) -> std::optional<std::vector<std::string>> {
    const auto at = r.find(k);
    if (at == r.end()) return std::nullopt;
    return at->second;
  };
  // Where the model and the tools part, for a name the model says both read back: either
  // disagrees; for one it says is not: both read the name back, though no system or place of
  // its would make one misread it.
  const auto parted = [&](size_t k) {
    const bool by_make = !Disagreement(items[k], reading(make, k), "Make", make_dir.path()).empty();
    const bool by_ninja =
        !Disagreement(items[k], reading(ninja, k), "Ninja", ninja_dir.path()).empty();
    return items[k].model ? by_make || by_ninja
                          : by_make && by_ninja &&
                                !testing::DepfileMisreadElsewhere(items[k].name, items[k].target);
  };
  // A reading that parts may come of a neighbour that named the same file first: those names are
  // read again together, and those that part still, alone.
  size_t again = 0, alone = 0;
  const auto read_again = [&](const std::vector<size_t>& some) {
    const Readings by_make = MakeReadings(make_dir.path(), items, some);
    const Readings by_ninja = NinjaReadings(ninja_dir.path(), items, some);
    for (const size_t k : some) {
      for (auto [all, now] : {std::pair{&make, &by_make}, std::pair{&ninja, &by_ninja}}) {
        all->erase(k);
        if (now->count(k)) all->emplace(k, now->at(k));
      }
    }
  };
  std::vector<size_t> parting;
  for (size_t k = 0; k < items.size(); ++k)
    if (parted(k)) parting.push_back(k);
  again = parting.size();
  if (!parting.empty()) read_again(parting);
  for (size_t k = 0; k < items.size() && alone < 200; ++k)
    if (parted(k)) {
      ++alone;
      read_again({k});
    }
  size_t readable = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    SCOPED_TRACE(::testing::Message()
                 << (item.target ? "target " : "prerequisite ") << "'" << cli::Shown(item.name)
                 << "' written '" << cli::Shown(item.text) << "'");
    // The writer and the model: a name written reads back, only one that cannot is refused.
    EXPECT_EQ(item.accepted, testing::DepfileExpressible(item.name, item.target));
    if (item.accepted) {
      EXPECT_EQ(item.model, item.name);
      ++readable;
    }
    if (item.model) {
      EXPECT_EQ(Disagreement(item, reading(make, k), "Make", make_dir.path()), "");
      EXPECT_EQ(Disagreement(item, reading(ninja, k), "Ninja", ninja_dir.path()), "");
    } else {
      // No name comes back, says the model: one of the tools, at least, does not read it (but
      // where it reads it so only on some systems or in some places).
      EXPECT_FALSE(parted(k)) << "both tools read the name back: " << Shown(reading(make, k)) << " "
                              << Shown(reading(ninja, k));
    }
  }
  std::printf(
      "%zu names as targets and prerequisites, %zu written, %zu read again, %zu of them alone; %d "
      "runs of the tools\n",
      items.size(), readable, again, alone, runs);
}

}  // namespace
}  // namespace zorvan
