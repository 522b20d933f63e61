#include "frame/shell.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

namespace kep {

int RealShell::system(const char* command, std::size_t length) {
  std::memcpy(line_, command, length);
  line_[length] = '\0';
  int status = std::system(line_);
  if (status == -1) return 127;  // no child could be started
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

}  // namespace kep
