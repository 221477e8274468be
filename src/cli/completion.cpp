#include "cli/completion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "cli/cli.h"

namespace zorvan::cli {

namespace {

// What the help of the given command line prints.
std::string HelpText(const std::vector<std::string>& args) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  if (!out) return {};
  RunCli(args, out, out, stdin);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// The arguments of each command by position, the last one repeating: what _filedir is given
// (an extension pattern, "-d" for a folder, "" for any file). A command not named here completes
// any file.
const std::map<std::string, std::vector<std::string>>& ArgumentFiles() {
  static const std::map<std::string, std::vector<std::string>> files = {
      {"convert", {"flc|fli|img|bmp|png|jpg|jpeg|tga|tif|tiff|gif|webp|aseprite|ase"}},
      {"info", {"kdx"}},
      {"extract", {"kdx", "gif"}},  // a folder for PNG files, or a GIF
      {"palette", {"gpl|pal|act|hex|png"}},
  };
  return files;
}

std::string Join(const std::vector<std::string>& words, const char* separator) {
  std::string joined;
  for (const std::string& w : words) {
    if (!joined.empty()) joined += separator;
    joined += w;
  }
  return joined;
}

// One command's case in the completion function: its options, those that take a value (and
// which of them take a file or a folder), and what its arguments are.
std::string CommandCase(const std::string& command) {
  std::vector<std::string> options{"--help"}, valued, file_valued, dir_valued;
  for (const HelpOption& o : OptionsInHelp(HelpText({command, "--help"}))) {
    if (o.name != "--help") options.push_back(o.name);
    if (o.value.empty()) continue;
    valued.push_back(o.name);
    if (o.value == "FILE") file_valued.push_back(o.name);
    if (o.value == "DIR") dir_valued.push_back(o.name);
  }
  std::ostringstream s;
  s << "        " << command << ")\n"
    << "            options='" << Join(options, " ") << "'\n"
    << "            valued='" << Join(valued, "|") << "'\n"
    << "            file_valued='" << Join(file_valued, "|") << "'\n"
    << "            dir_valued='" << Join(dir_valued, "|") << "'\n";
  const auto files = ArgumentFiles().find(command);
  s << "            arguments=(";
  if (files == ArgumentFiles().end()) {
    s << "''";
  } else {
    for (size_t i = 0; i < files->second.size(); ++i)
      s << (i ? " " : "") << "'" << files->second[i] << "'";
  }
  s << ")\n"
    << "            ;;\n";
  return s.str();
}

const char kScriptHead[] =
    R"(# bash completion for zorvan-cli                           -*- shell-script -*-
# Made by 'zorvan-cli --completion bash' from the tool's own help texts.

_zorvan_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    local i command= first=0
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]} first=$i
            break
        fi
    done

    local options valued file_valued dir_valued arguments
    case $command in
        '')
            COMPREPLY=($(compgen -W '%TOP%' -- "$cur"))
            return
            ;;
)";

const char kScriptTail[] = R"(        *)
            _filedir
            return
            ;;
    esac

    if [[ -n $valued && $prev == @($valued) ]]; then
        if [[ -n $file_valued && $prev == @($file_valued) ]]; then
            _filedir
        elif [[ -n $dir_valued && $prev == @($dir_valued) ]]; then
            _filedir -d
        fi
        return
    fi
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # Which argument is being typed: count the words after the command that are neither options
    # nor the values of options.
    local position=0
    for ((i = first + 1; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            [[ -n $valued && ${words[i]} == @($valued) ]] && ((i++))
        else
            ((position++))
        fi
    done
    ((position < ${#arguments[@]})) || position=$((${#arguments[@]} - 1))
    _filedir "${arguments[position]}"
} &&
    complete -F _zorvan_cli zorvan-cli
)";

}  // namespace

std::vector<HelpOption> OptionsInHelp(const std::string& help) {
  // An option is a word that starts with one or two dashes and a letter, perhaps in brackets or
  // quotes or before a comma; "--name=VALUE" names its value. In an option line (one whose first
  // word is an option) and in brackets ("[--fps N]"), a placeholder in capitals right after an
  // option is its value; in prose a word in capitals after an option is just a word.
  static const std::regex option(
      R"(^([\[('"]?)(--?[A-Za-z][A-Za-z0-9-]*)(?:=([A-Z][A-Za-z0-9._]*))?[\]),.;:'"]*$)");
  static const std::regex placeholder(R"(^([A-Z][A-Z0-9._]*)[\]),]*$)");
  std::vector<HelpOption> found;
  auto add = [&found](const std::string& name, const std::string& value) {
    for (HelpOption& o : found)
      if (o.name == name) {
        if (o.value.empty()) o.value = value;
        return;
      }
    found.push_back({name, value});
  };
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream tokens(line);
    std::vector<std::string> words;
    for (std::string w; tokens >> w;) words.push_back(w);
    const bool option_line = !words.empty() && words[0].front() == '-';
    for (size_t i = 0; i < words.size(); ++i) {
      std::smatch m, v;
      if (!std::regex_match(words[i], m, option)) continue;
      std::string value = m[3];
      if (value.empty() && (option_line || m[1] == "[") && i + 1 < words.size() &&
          std::regex_match(words[i + 1], v, placeholder) &&
          line.find(words[i] + " " + words[i + 1]) != std::string::npos)
        value = v[1];
      add(m[2], value);
    }
  }
  return found;
}

std::vector<std::string> CommandsInHelp(const std::string& help) {
  std::vector<std::string> commands;
  std::istringstream lines(help);
  bool in_list = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "commands:") {
      in_list = true;
    } else if (!in_list) {
      continue;
    } else if (line.rfind("  ", 0) != 0) {
      break;  // the list ends at the first line that is not indented
    } else if (line[2] != ' ') {
      // A command with two forms has a line for each.
      std::string command = line.substr(2, line.find(' ', 2) - 2);
      if (std::find(commands.begin(), commands.end(), command) == commands.end())
        commands.push_back(std::move(command));
    }
  }
  return commands;
}

std::string BashCompletion() {
  const std::string help = HelpText({"--help"});
  const std::vector<std::string> commands = CommandsInHelp(help);
  std::vector<std::string> top;
  for (const HelpOption& o : OptionsInHelp(help)) top.push_back(o.name);
  top.insert(top.end(), commands.begin(), commands.end());

  std::string script = kScriptHead;
  script.replace(script.find("%TOP%"), 5, Join(top, " "));
  for (const std::string& command : commands) script += CommandCase(command);
  return script + kScriptTail;
}

}  // namespace zorvan::cli
