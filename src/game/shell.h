// The shell seam: the trace hands each command line to a Shell. The real one
// starts /bin/sh -c itself; the fake (testing/fake_shell.h) records every
// command line and returns set statuses, so tests see exactly what the trace
// ran.
#ifndef KEP_GAME_SHELL_H_
#define KEP_GAME_SHELL_H_

#include <cstddef>
#include <memory>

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

/// `/bin/sh -c line` in a child of its own, with the game's terminal and
/// standard streams. The child is started with vfork semantics: it shares
/// the game's memory until it starts the shell, so a step costs what
/// system() costs, not a copy of the game.
///
/// The child ignores SIGINT, SIGQUIT and SIGTSTP: the terminal sends the
/// player's Ctrl-C, Ctrl-\ and Ctrl-Z to the whole foreground process group,
/// and what they mean is the game's to decide (its handlers stay in place
/// while it waits, and it acts on them as soon as the command returns). A
/// child stopped by Ctrl-Z would leave the game waiting for ever; a child
/// killed by Ctrl-C would turn the player's key into a trace status. Every
/// other signal has its default action in the child, and the child starts
/// with no signal blocked.
///
/// When the game's standard error is a terminal, the command's is
/// /dev/null: a shell's complaint about its own trouble (standard output
/// closed or full) would land on the screen, which is the game's. Elsewhere
/// (a file, a pipe) the command writes its errors there as usual.
///
/// A stop signal that reaches the game while the command runs (see
/// base/signals.h) ends the command at once with SIGKILL: the run is ending,
/// and a command that cannot finish (standard output a full pipe) must not
/// hold it up.
class RealShell : public Shell {
 public:
  static constexpr std::size_t kMaxCommand = 300;
  /// `shell`: the program run as `shell -c line`.
  explicit RealShell(const char* shell = "/bin/sh");
  ~RealShell() override;
  RealShell(const RealShell&) = delete;
  RealShell& operator=(const RealShell&) = delete;
  /// REQUIRES: length <= kMaxCommand.
  int system(const char* command, std::size_t length) override;

 private:
  int wait_for(int child);

  // The child's stack from its start to the exec of the shell.
  static constexpr std::size_t kChildStack = 64 * 1024;

  const char* shell_;
  std::unique_ptr<char[]> stack_;
  int quiet_fd_ = -1;  // /dev/null, opened at the first command that needs it
  char line_[kMaxCommand + 1];
};

}  // namespace kep

#endif  // KEP_GAME_SHELL_H_
