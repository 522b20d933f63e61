// A shell for tests: records every command line the trace hands it and
// returns set statuses, so tests see exactly what ran without running it.
#ifndef KEP_TESTING_FAKE_SHELL_H_
#define KEP_TESTING_FAKE_SHELL_H_

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "game/shell.h"

namespace kep {

/// Records every command line; returns the queued statuses in order, then
/// `default_status`.
class FakeShell : public Shell {
 public:
  int system(const char* command, std::size_t length) override;

  std::vector<std::string> commands_ran_;
  std::deque<int> statuses_;
  int default_status_ = 0;
};

}  // namespace kep

#endif  // KEP_TESTING_FAKE_SHELL_H_
