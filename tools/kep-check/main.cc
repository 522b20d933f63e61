// kep-check: the story checker. See kep_check.h and kep-check(1).
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "kep_check.h"

int main(int argc, char** argv) {
  // A standard stream that was closed gets a stand-in that cannot be
  // written, so no file the checker opens takes its place, and output sent
  // there fails and is reported.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDONLY);
  // The walk's arrays are large and live for a phase each: have each one
  // mapped on its own, so its memory goes back when the phase ends rather
  // than staying in the heap below the next one.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  return kep::check::run_kep_check(args, std::cout, std::cerr);
}
