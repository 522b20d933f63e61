// kep-build: the story compiler for authors. See kep-build(1).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "kep_build.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = kep::build::run_kep_build(args, std::cout, std::cerr);
  std::cout.flush();
  // A preview or a summary that never reached its reader is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::cout.fail()) {
    std::cerr << "kep-build: cannot write standard output\n";
    if (status == kep::build::kClean) status = kep::build::kErrors;
  }
  return status;
}
