// The shell seam: the trace hands each command line to a Shell. The real one
// runs it through std::system; the fake (testing/fake_shell.h) records every
// command line and returns set statuses, so tests see exactly what the trace
// ran.
#ifndef KEP_FRAME_SHELL_H_
#define KEP_FRAME_SHELL_H_

#include <cstddef>

namespace kep {

/// Runs command lines through the operating system's shell. Abstract so it
/// can be mocked out for tests.
class Shell {
 public:
  virtual ~Shell() = default;
  /// Runs the `length` characters at `command` as one shell command line and
  /// returns after it has finished, with its status: the command's exit
  /// status 0-255, 128+N when the shell was killed by signal N, 127 when no
  /// shell could be started.
  virtual int system(const char* command, std::size_t length) = 0;
};

/// std::system.
class RealShell : public Shell {
 public:
  static constexpr std::size_t kMaxCommand = 300;
  /// REQUIRES: length <= kMaxCommand.
  int system(const char* command, std::size_t length) override;

 private:
  char line_[kMaxCommand + 1];
};

}  // namespace kep

#endif  // KEP_FRAME_SHELL_H_
