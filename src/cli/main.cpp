/*
 * Hands the arguments, without the program name, to RunCli.
 */
#include <cstdio>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zorvan::cli::RunCli(args, stdout, stderr, stdin);
}
