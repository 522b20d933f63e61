// kep-build: the story compiler for authors. See kep-build(1).
#include <iostream>
#include <string>
#include <vector>

#include "kep_build.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = kep::build::run_kep_build(args, std::cout, std::cerr);
  std::cout.flush();
  return std::cout.fail() && status == kep::build::kClean ? kep::build::kErrors
                                                          : status;
}
