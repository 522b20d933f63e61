/*
 * Turns a waitpid() status into a shell's number: exit code, else 128 plus the signal.
 */
#include "base/exit_status.h"

#include <sys/wait.h>

namespace kep {

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return kNoExitStatus;
}

}  // namespace kep
