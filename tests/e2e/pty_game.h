// PtyGame: the real kep binary in a pseudo-terminal, its screen read back
// through a terminal emulator (libvterm). Keys are typed into the terminal,
// standard output (the trace) and standard error (the report) are captured
// apart, and every wait is for a condition with a time limit, never a sleep.
#ifndef KEP_TESTS_E2E_PTY_GAME_H_
#define KEP_TESTS_E2E_PTY_GAME_H_

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kep::e2e {

struct GameOptions {
  std::string directory;  // the working directory: where data/ is looked for
  int lines = 40;
  int columns = 80;
  bool ignore_sighup = false;  // start kep with SIGHUP ignored, as nohup does
  std::string term = "xterm";  // TERM
  bool detach = false;         // start kep without a controlling terminal
  // What runs in the terminal instead of kep (argv[0] looked up in PATH),
  // e.g. an interactive shell that then starts kep under job control.
  std::vector<std::string> command = {};
  // Standard output and error stay on the terminal instead of the pipes
  // that trace() and errors() read.
  bool output_to_terminal = false;
  // Extra environment, NAME=value.
  std::vector<std::string> environment = {};
  // The trace pipe is never read: once it is full, the running trace command
  // blocks on its write.
  bool trace_unread = false;
};

class PtyGame {
 public:
  explicit PtyGame(const GameOptions& options);
  ~PtyGame();
  PtyGame(const PtyGame&) = delete;
  PtyGame& operator=(const PtyGame&) = delete;

  /// Types bytes into the terminal, as the player's keyboard does.
  void type(const std::string& keys);
  /// Pumps the terminal until `done` holds or `seconds` pass; false on time.
  bool wait_for(const std::function<bool()>& done, double seconds = 5);
  /// Waits until screen line `line` (from 1, trailing spaces removed) is
  /// exactly `text`.
  bool wait_for_line(int line, const std::string& text, double seconds = 5);
  /// Waits until line `line` is `text` and the cursor stands at `cursor_line`,
  /// `cursor_column`: kep moves the cursor to the input cell last, so the
  /// whole screen has arrived.
  bool wait_for_input(int line, const std::string& text, int cursor_line,
                      int cursor_column, double seconds = 5);
  /// Waits until the process has ended; its exit status, or -1 when it
  /// did not end in time or ended by a signal.
  int wait_exit(double seconds = 5);
  /// After the process ended by a signal: the signal; else 0.
  int exit_signal() const;

  /// Screen line (from 1), trailing spaces removed.
  std::string line(int line) const;
  /// The whole screen, one line per row.
  std::string screen() const;
  /// How many cells of the screen show an attribute (bold, underline,
  /// italic, blink, reverse, strike-through) or a colour of their own.
  int styled_cells() const;
  /// The cursor, counting from line 1, column 1.
  int cursor_line() const;
  int cursor_column() const;
  bool cursor_visible() const;
  bool alternate_screen() const;
  /// The terminal's modes as kep left them (read through the master side).
  termios modes() const;

  /// With trace_unread: the trace pipe holds no room for another line, so
  /// a trace command writing to it waits.
  bool trace_pipe_full() const;

  /// The bytes the game has read so far (files, terminal and all), from
  /// /proc/PID/io; 0 when it can't be read.
  unsigned long long bytes_read() const;

  const std::string& trace() const { return stdout_; }
  const std::string& errors() const { return stderr_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }

  /// Changes the terminal's size; kep receives SIGWINCH.
  void resize(int lines, int columns);
  /// Closes the terminal, as closing a terminal window does.
  void close_terminal();
  /// Writes bytes to the terminal as another program would (a broadcast
  /// message): they go to the screen, not to kep's input.
  void write_to_screen(const std::string& bytes);

 private:
  struct Emulator;
  void pump(int timeout_ms);
  void reap();

  bool trace_unread_ = false;
  pid_t pid_ = -1;
  int master_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::unique_ptr<Emulator> emulator_;
  std::string stdout_;
  std::string stderr_;
};

/// The title screen's prompt at 80x40 (line 19; the cursor waits at 31, 1).
inline const std::string kPressEnter =
    "          PRESS ENTER KEY TO GO TO THE MENU";

/// After the run: the primary screen, a visible cursor, and the modes a
/// shell needs (line editing, echo, the signal keys, Ctrl-Z as the suspend
/// key).
void expect_terminal_given_back(const PtyGame& game);

/// A process of the machine, from /proc/PID/stat.
struct Process {
  pid_t parent = 0;
  std::string name;
  char state = '?';  // R, S, T, Z, ...
};
/// Every process of the machine.
std::map<pid_t, Process> processes();
/// The state of `pid`, or '-' when there is no such process.
char state_of(pid_t pid);

/// Text split at line feeds; a last line without one counts too.
std::vector<std::string> split_lines(const std::string& text);

/// A fresh working directory (under the system's temporary folder) with a
/// story written into data/, removed again with everything in it. The story has
/// one episode, 1, with two pages:
///   101 "Many roads lead on from here." with `roads` choice records, all
///       to 102 and spread over the four slots: its load runs `roads`
///       "Found choice" trace commands, which widens the time a test has
///       to act while a page turn runs. With `bad_choice_last`, a record
///       with choice number 7 follows them: the load ends the run.
///   102 "A quiet corner." with 1) back to 101 and 2) the end (999).
struct WrittenStory {
  explicit WrittenStory(int roads, bool bad_choice_last = false);
  WrittenStory(const WrittenStory&) = delete;
  WrittenStory& operator=(const WrittenStory&) = delete;

  /// The contents of a file in the directory ("" when there is none).
  std::string read(const std::string& name) const;

  TempDir dir;
  const std::string path = dir.path();
};

/// How many lines of `text` are exactly `line`.
int count_lines(const std::string& text, const std::string& line);

}  // namespace kep::e2e

#endif  // KEP_TESTS_E2E_PTY_GAME_H_
