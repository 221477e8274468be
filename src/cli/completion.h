#pragma once

#include <string>
#include <vector>

namespace zorvan::cli {

// One option as a command's help names it: "--settings" with its value "FILE", "--yes" with none.
struct HelpOption {
  std::string name;
  std::string value;  // the placeholder of its value (N, FILE, DIR ...); empty for a flag
};

// Every option a help text names, in the order of first mention: the option lines and the prose
// alike, "--a / --no-a" as two. A value is taken from an option line's "--name VALUE" or from
// "--name=VALUE".
std::vector<HelpOption> OptionsInHelp(const std::string& help);

// The commands that the tool's own help lists under "commands:".
std::vector<std::string> CommandsInHelp(const std::string& help);

// The bash completion script for zorvan-cli, made from the tool's own help texts (so every option
// the help names, the conversion settings among them, is completed), with file names by
// extension for the commands' arguments.
std::string BashCompletion();

}  // namespace zorvan::cli
