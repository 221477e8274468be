#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zorvan::cli {

// The whole command-line tool behind main(), with its streams given so tests can run it.
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::FILE* in);

}  // namespace zorvan::cli
