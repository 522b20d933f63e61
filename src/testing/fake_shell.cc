/*
 * Records each command by its length, then answers with the queued statuses in order and
 * afterwards default_status_.
 */
#include "testing/fake_shell.h"

namespace kep {

int FakeShell::system(const char* command, std::size_t length) {
  commands_ran_.emplace_back(command, length);
  if (statuses_.empty()) return default_status_;
  int status = statuses_.front();
  statuses_.pop_front();
  return status;
}

}  // namespace kep
