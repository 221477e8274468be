/*
 * Settles the language before running any command; failure there exits with 2.
 */
#include <cstdio>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!zorvan::cli::ChooseLanguage(args, stderr)) return 2;
  return zorvan::cli::RunCli(args, stdout, stderr, stdin);
}
