// ncurses on /dev/tty (or, without one, the terminal on standard input or
// output), and the signal flags that the reading loop acts on.
#include "screen/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/run_stop.h"
#include "base/signals.h"

namespace kep {

namespace {

// What tputs() hands out, one character at a time.
std::string g_capability;

// While it lives, SIGTTOU and SIGTTIN are blocked: terminal-settings calls
// made from the background go through instead of stopping the process.
class TtyCallsFromBackground {
 public:
  TtyCallsFromBackground() {
    sigset_t tty;
    sigemptyset(&tty);
    sigaddset(&tty, SIGTTOU);
    sigaddset(&tty, SIGTTIN);
    sigprocmask(SIG_BLOCK, &tty, &previous_);
  }
  ~TtyCallsFromBackground() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// The terminal's height: its window size, else its description's, else 24.
int terminal_lines(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  const int rows = tigetnum("lines");
  return rows > 0 ? rows : 24;
}

// The terminal on standard input, else on standard output: its descriptor
// duplicated where it is open for reading and writing (as a shell leaves
// it), else the terminal opened anew by its name, which another user's
// terminal (su) may refuse; -1 when neither is a terminal. `name` receives
// its path.
int open_standard_terminal(std::string& name) {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (isatty(fd) != 1) continue;
    const char* path = ttyname(fd);
    name = path != nullptr ? path : "standard input";
    if (fd == STDOUT_FILENO && path == nullptr) name = "standard output";
    if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
      const int terminal = fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (terminal >= 0) return terminal;
    }
    if (path == nullptr) continue;
    const int terminal = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0) return terminal;
  }
  return -1;
}

// Whether standard output is the terminal open on `fd`.
bool stdout_is(int fd) {
  struct stat ours {
  }, out{};
  return isatty(STDOUT_FILENO) == 1 && fstat(fd, &ours) == 0 &&
         fstat(STDOUT_FILENO, &out) == 0 && ours.st_rdev == out.st_rdev;
}

}  // namespace

void CursesTerminal::start() {
  if (screen_ != nullptr) return;
  // 1. The terminal: /dev/tty, or the one standard input or output is.
  const std::string name = open_device();
  // 2. Its type, checked before full-screen mode so that nothing is drawn
  //    on a failure; what a fault writes to give it back.
  const std::string leave = check_type();
  file_ = fdopen(fd_, "r+");
  if (file_ == nullptr) {
    close_device();
    stop_run(1, StatusCode::kUnavailable,
             "cannot use the terminal " + name + ": " + std::strerror(errno));
  }
  // 3. The shell's modes, for a fault to put back; the suspend key.
  keep_shell_modes(leave);
  // 4. Full-screen mode, with our signal handlers in first: curses leaves
  //    alone the signals that already have one.
  install_signal_handlers();
  SCREEN* screen = newterm(nullptr, file_, file_);
  if (screen == nullptr) {
    clear_fault_restore();
    restore_signal_handlers();
    close_device();
    stop_run(1, StatusCode::kUnavailable,
             "cannot start full-screen mode on " + name);
  }
  screen_ = screen;
  set_term(screen);
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  keypad_keys();
  nodelay(stdscr, TRUE);  // read_key() waits in poll(), not in curses
  typeahead(-1);          // always finish a screen, keys or not
  set_escdelay(100);      // a lone Esc is ignored anyway: wait little for it
  // 5. The keys that would signal become bytes the game reads.
  take_signal_keys();
  input_ended_ = false;
  empty_reads_ = 0;
  lent_ = false;
  typed_.clear();
  // 6. The trace's shell writes to standard output: is that this terminal?
  //    TIOCGSID answers only for the controlling terminal, which /dev/tty
  //    is; a terminal opened by its own name is compared by device.
  pid_t session = 0;
  stdout_is_terminal_ = controlling_
                            ? isatty(STDOUT_FILENO) == 1 &&
                                  ioctl(STDOUT_FILENO, TIOCGSID, &session) == 0
                            : stdout_is(fd_);
}

std::string CursesTerminal::open_device() {
  fd_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::string name = device_;
  // No controlling terminal (su -c, setsid, a service): play on the terminal
  // that standard input or output is, as a line-mode program would.
  controlling_ = fd_ >= 0;
  if (fd_ < 0) {
    const int error = errno;
    fd_ = open_standard_terminal(name);
    if (fd_ < 0)
      stop_run(
          1, StatusCode::kUnavailable,
          "cannot open the terminal " + device_ + ": " + std::strerror(error));
  }
  return name;
}

std::string CursesTerminal::check_type() {
  // The terminal type must be known and able to move the cursor.
  const char* term = std::getenv("TERM");
  const std::string type = term != nullptr ? term : "";
  int error = 0;
  if (setupterm(nullptr, fd_, &error) != OK) {
    close_device();
    stop_run(1, StatusCode::kNotFound,
             "unknown terminal type \"" +
                 report_text(type.data(), type.size()) + "\" (set TERM)");
  }
  const char* cup = tigetstr("cup");
  const bool moves_cursor =
      cup != nullptr && cup != reinterpret_cast<char*>(-1);
  // What a fault writes to give the terminal back, while this terminal's
  // description is at hand.
  std::string leave = leave_bytes(terminal_lines(fd_));
  del_curterm(cur_term);
  if (!moves_cursor) {
    close_device();
    stop_run(1, StatusCode::kUnavailable,
             "the terminal type \"" + report_text(type.data(), type.size()) +
                 "\" cannot move the cursor");
  }
  return leave;
}

void CursesTerminal::keep_shell_modes(const std::string& leave) {
  // The modes the terminal had, for a fault to put back: published before
  // any handler goes in and before the modes change.
  have_shell_modes_ = tcgetattr(fd_, &shell_modes_) == 0;
  const bool have_modes = have_shell_modes_;
  const termios& shell_modes = shell_modes_;
  if (have_modes)
    set_fault_restore(fd_, shell_modes, leave.data(), leave.size());
  // The player's suspend key (Ctrl-Z) becomes a key the game reads, unless
  // nothing could resume us (SIGTSTP ignored, or a terminal that is not
  // ours: no job control).
  struct sigaction tstp {};
  sigaction(SIGTSTP, nullptr, &tstp);
  suspend_key_ = -1;
  if (have_modes && controlling_ && tstp.sa_handler != SIG_IGN &&
      shell_modes.c_cc[VSUSP] != _POSIX_VDISABLE)
    suspend_key_ = shell_modes.c_cc[VSUSP];
}

void CursesTerminal::take_signal_keys() {
  // The terminal does not turn the suspend key into SIGTSTP while the game
  // runs: it reaches the game as a byte, so the game leaves full-screen
  // mode before anything stops. A parent sharing our process group (make,
  // sh -c) would otherwise stop at the key, and its shell would print
  // "Stopped" and its prompt while the game still held the alternate
  // screen, to vanish when the game left it. Ctrl-C and Ctrl-\ stay signals.
  // On a terminal that is not our controlling terminal, Ctrl-C and
  // Ctrl-backslash would signal another process group, or none: they reach
  // the game as bytes, and the game raises their signals itself.
  interrupt_key_ = quit_key_ = -1;
  termios modes{};
  if (tcgetattr(fd_, &modes) != 0) return;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (!controlling_ && (modes.c_lflag & ISIG) != 0) {
    if (modes.c_cc[VINTR] != _POSIX_VDISABLE)
      interrupt_key_ = modes.c_cc[VINTR];
    if (modes.c_cc[VQUIT] != _POSIX_VDISABLE) quit_key_ = modes.c_cc[VQUIT];
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
  tcsetattr(fd_, TCSANOW, &modes);
  def_prog_mode();
}

Key CursesTerminal::translate(int ch) const {
  if (const auto key = keypad_.find(ch); key != keypad_.end()) ch = key->second;
  switch (ch) {
    case '\n':
    case '\r':
    case KEY_ENTER: return {KeyKind::kEnter, 0};
    case KEY_BACKSPACE:
    case KEY_DC:
    case 0x7f:
    case '\b': return {KeyKind::kErase, 0};
    case 0x0c: return {KeyKind::kRedraw, 0};  // Ctrl-L
    case KEY_UP: return {KeyKind::kLineUp, 0};
    case KEY_DOWN: return {KeyKind::kLineDown, 0};
    case KEY_PPAGE: return {KeyKind::kPageUp, 0};
    case KEY_NPAGE: return {KeyKind::kPageDown, 0};
    case KEY_RESIZE: return {KeyKind::kResized, 0};
  }
  if (ch >= 0 && ch <= 0xff) return {KeyKind::kCharacter, ch};
  return {KeyKind::kOther, 0};
}

// The number pad. In application mode, which keypad() asks the terminal
// for and which another program may have left it in, its keys send ESC O
// and a letter: M for Enter, j to y for the characters * + , - . / and the
// digits 0 to 9 (the letter less 0x40). In numeric mode they send those
// characters and a carriage return themselves, which need nothing here. The
// sequences go in as keys unless the terminal's description binds them
// already (kent to KEY_ENTER, say); where it binds them to a key of its
// own, that key means the character. The description's keys for the
// corners and centre of the pad (ka1, ...) mean the digits printed on them,
// when they send something else than the sequences above (on a terminal
// whose pad has a numeric mode only with Num Lock).
void CursesTerminal::keypad_keys() {
  keypad_.clear();
  // Key codes of our own, above those of curses and of the terminal's own
  // extra keys.
  int next_code = KEY_MAX + 1;
  for (const char letter : std::string("Mjklmnopqrstuvwxy")) {
    const char ch = static_cast<char>(letter - 0x40);
    const std::string sequence = std::string("\033O") + letter;
    int code = key_defined(sequence.c_str());
    while (code == 0 && has_key(next_code)) ++next_code;
    if (code == 0 && define_key(sequence.c_str(), next_code) == OK)
      code = next_code++;
    // A sequence that means a key the game uses (an arrow, say) keeps it.
    if (code > 0 && translate(code).kind == KeyKind::kOther)
      keypad_.emplace(code, ch);
  }
  const struct {
    const char* capability;
    char ch;
  } kPositions[] = {{"ka1", '7'}, {"ka3", '9'}, {"kb2", '5'},
                    {"kc1", '1'}, {"kc3", '3'}, {"kent", '\r'}};
  for (const auto& position : kPositions) {
    const char* sequence = tigetstr(position.capability);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1))
      continue;
    const int code = key_defined(sequence);
    if (code > 0 && translate(code).kind == KeyKind::kOther)
      keypad_.emplace(code, position.ch);
  }
}

// What gives the terminal back besides its modes: the full scrolling
// region, the primary screen (or, on a terminal without one, a clear screen:
// nothing of the game stays behind), the keypad's normal mode, the cursor.
std::string CursesTerminal::leave_bytes(int rows) const {
  std::string bytes = capability_string("csr", 0, rows - 1);
  const std::string primary = capability_string("rmcup");
  bytes += primary.empty() ? capability_string("clear") : primary;
  bytes += capability_string("rmkx");
  bytes += capability_string("cnorm");
  return bytes;
}

void CursesTerminal::end() {
  if (screen_ != nullptr) {
    take_back();
    // A game that ends while in the background (a stop signal sent to it
    // after `bg`) must still give the terminal back: with SIGTTOU blocked
    // the terminal-settings calls go through instead of stopping it.
    TtyCallsFromBackground unblocked;
    const bool primary = !capability_string("rmcup").empty();
    curs_set(1);
    endwin();
    // Without an alternate screen the last screen would stay on the
    // terminal: clear it.
    if (!primary) write_all(capability_string("clear"));
    tcflush(fd_, TCIFLUSH);  // keys typed for the game never reach the shell
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
    clear_fault_restore();
    restore_signal_handlers();
  }
  close_device();
}

void CursesTerminal::close_device() {
  if (file_ != nullptr) {
    std::fclose(file_);  // closes fd_ too
  } else if (fd_ >= 0) {
    close(fd_);
  }
  file_ = nullptr;
  fd_ = -1;
}

TerminalSize CursesTerminal::size() const { return {LINES, COLS}; }

void CursesTerminal::present(const Frame& frame, bool repaint) {
  if (screen_ == nullptr) return;
  // Trace lines may stand on the terminal: redraw every cell over them.
  if (lent_) {
    take_back();
    repaint = true;
  }
  if (repaint) {
    clearok(curscr, TRUE);
    // Other output may have left the terminal drawing bold, in colour or
    // in another character set; curses believes it draws plain text and
    // would paint every cell in that look. Put it back to plain first.
    write_all(capability_string("sgr0") + capability_string("op"));
  }
  // The frame was made for the size the terminal had; should it have
  // changed since, blanks fill what the frame lacks.
  std::string row;
  for (int y = 0; y < LINES; ++y) {
    row.assign(static_cast<std::size_t>(std::max(COLS, 0)), ' ');
    if (y < static_cast<int>(frame.rows.size())) {
      const std::string& line = frame.rows[static_cast<std::size_t>(y)];
      row.replace(0, std::min(row.size(), line.size()), line, 0, row.size());
    }
    // The bottom right cell is written although curses reports it can't
    // move past it.
    mvwaddnstr(stdscr, y, 0, row.data(), COLS);
  }
  const Cell cursor = frame.cursor;
  if (cursor.line != 0) {
    leaveok(stdscr, FALSE);
    curs_set(1);
    wmove(stdscr, cursor.line - 1, cursor.column - 1);
  } else {
    leaveok(stdscr, TRUE);
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

Key CursesTerminal::signal_event() {
  if (const int signal_number = pending_stop_signal(); signal_number != 0)
    return {KeyKind::kStopSignal, signal_number};
  if (take_suspend_request()) return {KeyKind::kSuspend, 0};
  if (take_resize()) {
    take_size();
    return {KeyKind::kResized, 0};
  }
  if (take_resume()) {
    // Continued after a stop we did not ask for (SIGSTOP, or SIGTTOU in
    // the background): whoever had the terminal meanwhile may have changed
    // its modes. Take ours again; the caller repaints.
    if (screen_ != nullptr) {
      take_back();
      reset_prog_mode();
    }
    return {KeyKind::kResumed, 0};
  }
  return {KeyKind::kNone, 0};
}

Key CursesTerminal::poll_event() {
  if (Key event = signal_event(); event.kind != KeyKind::kNone) return event;
  // The suspend key typed while the game was busy: take the keys typed so
  // far into our own queue (they stay for the next accept) and look for it.
  if (screen_ == nullptr) return {KeyKind::kNone, 0};
  // A terminal that went away while SIGHUP is ignored (nohup) says so only
  // here: end the run now rather than after the page loads.
  pollfd terminal = {fd_, POLLIN, 0};
  if (poll(&terminal, 1, 0) > 0 &&
      (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    return {KeyKind::kEndOfInput, 0};
  if (suspend_key_ < 0 && interrupt_key_ < 0 && quit_key_ < 0)
    return {KeyKind::kNone, 0};
  constexpr std::size_t kMaxTyped = 4096;  // a flood of keys waits in the
                                           // terminal, not in memory
  for (int ch; typed_.size() < kMaxTyped && (ch = wgetch(stdscr)) != ERR;)
    typed_.push_back(ch);
  for (auto it = typed_.begin(); it != typed_.end(); ++it) {
    if (*it == suspend_key_) {
      typed_.erase(it);
      return {KeyKind::kSuspend, 0};
    }
    if (raise_signal_key(*it)) {
      typed_.erase(it);
      return signal_event();
    }
  }
  return {KeyKind::kNone, 0};
}

Key CursesTerminal::read_key() {
  for (;;) {
    // Events first: a signal that came while we drew or ran the trace is
    // acted on now.
    if (Key event = signal_event(); event.kind != KeyKind::kNone) return event;
    if (screen_ == nullptr) return {KeyKind::kEndOfInput, 0};
    int ch = ERR;
    if (!typed_.empty()) {
      ch = typed_.front();
      typed_.pop_front();
    } else {
      ch = wgetch(stdscr);  // never waits: nodelay
    }
    if (ch != ERR) {
      empty_reads_ = 0;
      if (ch == suspend_key_) return {KeyKind::kSuspend, 0};
      if (raise_signal_key(ch)) continue;  // the signal is the next event
      return translate(ch);
    }
    if (input_ended_) return {KeyKind::kEndOfInput, 0};
    // Without a wake pipe a signal can't cut the wait short: look at the
    // records again every few milliseconds.
    const int wake = signal_wake_fd();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = poll(fds, wake >= 0 ? 2 : 1, wake >= 0 ? -1 : 20);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {KeyKind::kEndOfInput, 0};
    }
    if (wake >= 0 && fds[1].revents != 0) drain_signal_wake();
    // A hang-up ends the input once what was typed before it is read. A
    // terminal that reports input but yields no key sees end of file or a
    // failing read: a few of those in a row end the input too.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) input_ended_ = true;
    if ((fds[0].revents & POLLIN) && ++empty_reads_ > 2) input_ended_ = true;
  }
}

bool CursesTerminal::raise_signal_key(int ch) const {
  if (ch < 0) return false;
  if (ch == interrupt_key_) return raise(SIGINT) == 0;
  if (ch == quit_key_) return raise(SIGQUIT) == 0;
  return false;
}

void CursesTerminal::suspend() {
  if (screen_ == nullptr) return;
  take_back();
  {
    // A SIGTSTP sent to the whole job (kill -TSTP) stopped a parent in our
    // process group (make, sh -c) at once, and its shell may hold the
    // terminal already: from the background, a terminal-settings call would
    // stop us on SIGTTOU halfway. With SIGTTOU blocked it goes through.
    TtyCallsFromBackground unblocked;
    curs_set(1);
    endwin();
    tcflush(fd_, TCIFLUSH);  // keys typed for the game never reach the shell
  }
  // Stop the whole job, the parent included, with the default action, as
  // if we had no handler: a shell sees its job stopped only when the process
  // it started (the parent) is. On return the handler goes back in.
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  kill(0, SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  // `bg` continues the job without the terminal: stop it again, as the
  // terminal does to a background job that touches it, until `fg`.
  const pid_t foreground = tcgetpgrp(fd_);
  if (foreground > 0 && foreground != getpgrp()) kill(0, SIGTTOU);
  take_suspend_request();  // SIGTSTP sent again while we stopped
  take_resume();           // our own resume: the caller repaints
  take_size();
}

void CursesTerminal::lend_for_output() {
  if (screen_ == nullptr || lent_ || !stdout_is_terminal_) return;
  lent_ = true;
  // Line feeds of the commands' output start a new line at column 1.
  if (tcgetattr(fd_, &program_modes_) == 0) {
    termios modes = program_modes_;
    modes.c_oflag |= OPOST | ONLCR;
    tcsetattr(fd_, TCSANOW, &modes);
  }
  // The output scrolls in the bottom two lines only, so the screen above
  // stays where it is; the newest line shows on the line above the last.
  const int bottom = LINES - 1;
  std::string bytes = capability_string("csr", std::max(0, bottom - 1), bottom);
  bytes += capability_string("cup", bottom, 0);
  bytes += capability_string("el");
  bytes += capability_string("civis");
  write_all(bytes);
}

void CursesTerminal::take_back() {
  if (!lent_) return;
  lent_ = false;
  write_all(capability_string("csr", 0, LINES - 1));
  tcsetattr(fd_, TCSANOW, &program_modes_);
  // Curses knows neither the hidden cursor nor what the output did to the
  // screen: the next update sets both anew.
  curs_set(0);
  clearok(curscr, TRUE);
}

std::string CursesTerminal::capability_string(const char* name, int first,
                                              int second) const {
  if (cur_term == nullptr) return "";  // no terminal description in use
  char* capability = tigetstr(name);
  if (capability == nullptr || capability == reinterpret_cast<char*>(-1))
    return "";
  const char* text = capability;
  if (std::strcmp(name, "csr") == 0 || std::strcmp(name, "cup") == 0)
    text = tiparm(capability, first, second);
  if (text == nullptr) return "";
  // tputs drops the padding marks ("$<50>") a string may hold.
  g_capability.clear();
  tputs(text, 1, [](int c) {
    g_capability += static_cast<char>(c);
    return c;
  });
  return g_capability;
}

void CursesTerminal::write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void CursesTerminal::take_size() {
  winsize size{};
  if (screen_ == nullptr || ioctl(fd_, TIOCGWINSZ, &size) != 0 ||
      size.ws_row == 0 || size.ws_col == 0)
    return;
  resizeterm(size.ws_row, size.ws_col);
  // A fault gives back the whole of the terminal it now is.
  if (have_shell_modes_) {
    const std::string leave = leave_bytes(size.ws_row);
    set_fault_restore(fd_, shell_modes_, leave.data(), leave.size());
  }
}

}  // namespace kep
