/*
 * Runs kep, or another command, in a pseudo-terminal for end-to-end tests, and offers helpers that
 * read /proc and write story directories. PtyGame forks the child onto a pty, keeps the master end
 * and the stdout and stderr pipes nonblocking, and feeds every byte read from the master into a
 * libvterm screen; libvterm's own replies go back through the master. Every wait goes through
 * wait_for, which calls pump in slices of at most 20 ms; pump drains all three descriptors and
 * reaps the child. The screen, cursor, collected output and exit status are only as fresh as the
 * last pump.
 */
#include "pty_game.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testing/story_fixture.h"

#ifndef KEP_BINARY
#error "KEP_BINARY must name the kep executable"
#endif

namespace kep::e2e {

// The emulator: a libvterm screen fed with everything kep writes to the
// terminal, answering the terminal's replies back into it.
struct PtyGame::Emulator {
  VTerm* vterm = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  // Starts true and false and changes only through on_termprop, when kep sends the matching modes.
  bool cursor_visible = true;
  bool alternate_screen = false;
  // Set to -1 by close_terminal, after which on_output drops replies instead of writing to a
  // closed descriptor.
  int master = -1;

  // Only cursor visibility and the alternate screen are tracked; returning 1 tells libvterm the
  // property was taken.
  static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen = value->boolean;
    return 1;
  }
  // Answers the child's queries to the terminal, such as cursor reports, as if a real terminal had
  // sent them; a failed write is ignored.
  static void on_output(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (self->master >= 0) [[maybe_unused]]
      ssize_t n = write(self->master, bytes, length);
  }
};

namespace {

// Lets pump's read loops stop with EAGAIN once a descriptor is drained instead of blocking.
void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// A final newline adds no empty line, but empty lines between others stay: "a\n\nb\n" gives "a",
// "", "b", and "" gives nothing.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

WrittenStory::WrittenStory(int roads, bool bad_choice_last) {
  std::string choices;
  // Road i gets the digit 1 + i % 4, so the digits cycle 1 to 4; road 5 gives "11011022Road 5".
  for (int i = 0; i < roads; ++i)
    choices += "1101102" + std::to_string(1 + i % 4) + "Road " +
               std::to_string(i) + "\n";
  // Its digit 7 is outside 1 to 4, which the tests expect kep to report as "is not 1-4".
  if (bad_choice_last) choices += "11011027A road with no slot\n";
  choices += "11021011Back to the roads\n11029992Sit down and stay\n";
  write_story(
      dir,
      {.start = {{"1101"}},
       .index = {{"1101", "1102"}},
       .text = {{"1101Many roads lead on from here.", "1102A quiet corner."}},
       .choice = split_lines(choices)});
}

std::string WrittenStory::read(const std::string& name) const {
  std::ifstream in(path + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Checks the modes read through the master after kep ends: primary screen, cursor shown, canonical
// input with echo and signal keys.
void expect_terminal_given_back(const PtyGame& game) {
  EXPECT_FALSE(game.alternate_screen());
  EXPECT_TRUE(game.cursor_visible());
  termios modes = game.modes();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ISIG);
  EXPECT_EQ(modes.c_cc[VSUSP], '\x1a');  // Ctrl-Z suspends the shell's jobs
}

std::map<pid_t, Process> processes() {
  std::map<pid_t, Process> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only numeric entries are processes; a process that vanishes leaves an empty stat line, which
    // the check on the brackets skips.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (name) state parent ..."; the name may hold spaces and ")".
    const auto open = stat.find('(');
    // Searching from the end finds the bracket that closes the name even when the name itself
    // holds ")".
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Process p;
    p.name = stat.substr(open + 1, close - open - 1);
    char state = '?';
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
      continue;
    p.state = state;
    p.parent = parent;
    all[std::stoi(name)] = p;
  }
  return all;
}

char state_of(pid_t pid) {
  const auto all = processes();
  auto it = all.find(pid);
  // '-' means the pid is not listed, for instance once the process has been reaped.
  return it == all.end() ? '-' : it->second.state;
}

// Counts only lines equal to `line` as a whole, not lines that merely contain it.
int count_lines(const std::string& text, const std::string& line) {
  int count = 0;
  for (const std::string& l : split_lines(text))
    if (l == line) ++count;
  return count;
}

PtyGame::PtyGame(const GameOptions& options)
    : trace_unread_(options.trace_unread), emulator_(new Emulator) {
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the exec'd program; dup2 gives the copies on stdout
  // and stderr no such flag.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.lines);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // forkpty puts the child in a new session whose controlling terminal is the pty, with standard
  // input, output and error on it, at the given size.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    // The child: its controlling terminal is the pty, so kep's /dev/tty is
    // the emulator; standard output and error go to the pipes.
    if (!options.output_to_terminal) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
    }
    // Statuses 126 and 127 mark a directory that could not be entered and a command that could not
    // be run.
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    setenv("TERM", options.term.c_str(), 1);
    // With these unset, the size has to come from the pty.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    for (const std::string& variable : options.environment)
      putenv(const_cast<char*>(variable.c_str()));
    sigset_t none;
    sigemptyset(&none);
    // The child inherits the test's signal mask and handlers; clearing them gives kep the defaults
    // a shell would.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT,
                  SIGPIPE})
      signal(s, SIG_DFL);
    if (options.detach) {
      // Giving up the terminal hangs up our own process group: ignore that.
      signal(SIGHUP, SIG_IGN);
      // TIOCNOTTY drops the controlling terminal, so kep runs with no /dev/tty.
      ioctl(STDIN_FILENO, TIOCNOTTY);
      signal(SIGHUP, SIG_DFL);
    }
    if (options.ignore_sighup) signal(SIGHUP, SIG_IGN);
    if (!options.command.empty()) {
      std::vector<char*> argv;
      for (const std::string& word : options.command)
        argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    execl(KEP_BINARY, "kep", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without the child's write ends open here, reads on the pipes return 0 once the child is gone.
  close(out[1]);
  close(err[1]);
  // The least room a pipe can have: it fills after a few hundred lines.
  if (trace_unread_) fcntl(out[0], F_SETPIPE_SZ, 4096);
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  set_nonblocking(master_);
  set_nonblocking(stdout_fd_);
  set_nonblocking(stderr_fd_);

  Emulator& e = *emulator_;
  e.master = master_;
  e.vterm = vterm_new(options.lines, options.columns);
  vterm_set_utf8(e.vterm, 1);
  vterm_output_set_callback(e.vterm, &Emulator::on_output, &e);
  e.screen = vterm_obtain_screen(e.vterm);
  e.callbacks.settermprop = &Emulator::on_termprop;
  vterm_screen_set_callbacks(e.screen, &e.callbacks, &e);
  // Without this libvterm would not switch screens, and alternate_screen would never change.
  vterm_screen_enable_altscreen(e.screen, 1);
  vterm_screen_reset(e.screen, 1);
}

PtyGame::~PtyGame() {
  if (running()) {
    // A child left running is killed and reaped so no zombie outlives the test.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, stdout_fd_, stderr_fd_})
    if (fd >= 0) close(fd);
  vterm_free(emulator_->vterm);
}

// The bytes reach the child as typed input, passing through the pty's line discipline; nothing is
// sent after close_terminal.
void PtyGame::type(const std::string& keys) {
  if (master_ >= 0) [[maybe_unused]]
    ssize_t n = write(master_, keys.data(), keys.size());
}

void PtyGame::pump(int timeout_ms) {
  // poll ignores entries whose descriptor is -1, so an unread trace pipe never wakes it.
  pollfd fds[3] = {{master_, POLLIN, 0},
                   {trace_unread_ ? -1 : stdout_fd_, POLLIN, 0},
                   {stderr_fd_, POLLIN, 0}};
  poll(fds, 3, timeout_ms);
  char buffer[8192];
  ssize_t n;
  if (master_ >= 0)
    while ((n = read(master_, buffer, sizeof buffer)) > 0)
      vterm_input_write(emulator_->vterm, buffer, static_cast<size_t>(n));
  if (stdout_fd_ >= 0 && !trace_unread_)
    while ((n = read(stdout_fd_, buffer, sizeof buffer)) > 0)
      stdout_.append(buffer, static_cast<size_t>(n));
  if (stderr_fd_ >= 0)
    while ((n = read(stderr_fd_, buffer, sizeof buffer)) > 0)
      stderr_.append(buffer, static_cast<size_t>(n));
  // Reaping here means every wait notices an exit even when the child wrote nothing last.
  reap();
}

// With a 4096-byte pipe it reports full once more than 3840 bytes are unread.
bool PtyGame::trace_pipe_full() const {
  int unread = 0;
  const int capacity = fcntl(stdout_fd_, F_GETPIPE_SZ);
  // A trace line is at most 256 bytes; the write of a shorter one waits
  // when less room than that is left.
  return capacity > 0 && ioctl(stdout_fd_, FIONREAD, &unread) == 0 &&
         unread > capacity - 256;
}

unsigned long long PtyGame::bytes_read() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
  std::string name;
  unsigned long long value = 0;
  // Gives the child's rchar count, or 0 if the file cannot be read or lacks that field.
  while (in >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

void PtyGame::reap() {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  // Only an exit or a death by signal records the status, and only once, since exited_ stays set.
  if (waitpid(pid_, &status, WNOHANG) == pid_ &&
      (WIFEXITED(status) || WIFSIGNALED(status))) {
    exited_ = true;
    status_ = status;
  }
}

// done is tested before each pump, so a condition already true returns at once; with zero seconds
// it is tested once.
bool PtyGame::wait_for(const std::function<bool()>& done, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Short slices: a child that ends makes no output to wake the poll.
    pump(static_cast<int>(std::min<long>(left.count(), 20)));
  }
}

bool PtyGame::wait_for_line(int line_number, const std::string& text,
                            double seconds) {
  return wait_for([&] { return line(line_number) == text; }, seconds);
}

bool PtyGame::wait_for_input(int line_number, const std::string& text,
                             int cursor_line_number, int cursor_column_number,
                             double seconds) {
  return wait_for(
      [&] {
        return line(line_number) == text &&
               cursor_line() == cursor_line_number &&
               cursor_column() == cursor_column_number;
      },
      seconds);
}

int PtyGame::wait_exit(double seconds) {
  // Read what is left on the pipes too: the report comes last.
  bool ended = wait_for([&] { return exited_; }, seconds);
  pump(0);
  // -1 for a timeout or a death by signal; exit_signal then names the signal.
  if (!ended || !WIFEXITED(status_)) return -1;
  return WEXITSTATUS(status_);
}

int PtyGame::exit_signal() const {
  return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

std::string PtyGame::line(int line_number) const {
  int lines = 0, columns = 0;
  vterm_get_size(emulator_->vterm, &lines, &columns);
  std::string text;
  for (int column = 0; column < columns; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(emulator_->screen, VTermPos{line_number - 1, column},
                          &cell);
    uint32_t ch = cell.chars[0];
    if (ch == 0) {
      text += ' ';
    } else if (ch < 0x80) {
      text += static_cast<char>(ch);
    } else {
      text += '\x01';  // kep sends nothing beyond ASCII: make it stand out
    }
  }
  // Empty cells read as spaces and trailing spaces go; on a blank line find_last_not_of gives
  // npos, so npos + 1 is 0 and the result is "".
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::string PtyGame::screen() const {
  int lines = 0, columns = 0;
  vterm_get_size(emulator_->vterm, &lines, &columns);
  std::string text;
  for (int l = 1; l <= lines; ++l) text += line(l) + "\n";
  return text;
}

int PtyGame::styled_cells() const {
  int lines = 0, columns = 0;
  vterm_get_size(emulator_->vterm, &lines, &columns);
  int styled = 0;
  for (int line = 0; line < lines; ++line) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(emulator_->screen, VTermPos{line, column}, &cell);
      const VTermScreenCellAttrs& a = cell.attrs;
      // A cell counts once, however many attributes or colours it has that are not the default.
      if (a.bold || a.underline || a.italic || a.blink || a.reverse ||
          a.strike || !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ||
          !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
        ++styled;
    }
  }
  return styled;
}

int PtyGame::cursor_line() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vterm), &pos);
  // libvterm counts from 0; these accessors count from 1, as line() does.
  return pos.row + 1;
}

int PtyGame::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vterm), &pos);
  return pos.col + 1;
}

bool PtyGame::cursor_visible() const { return emulator_->cursor_visible; }
bool PtyGame::alternate_screen() const { return emulator_->alternate_screen; }

termios PtyGame::modes() const {
  termios modes{};
  // Reads the pty's modes as the child last set them, through the master end.
  tcgetattr(master_, &modes);
  return modes;
}

void PtyGame::resize(int lines, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(lines);
  size.ws_col = static_cast<unsigned short>(columns);
  vterm_set_size(emulator_->vterm, lines, columns);
  // Setting the size on the master sends SIGWINCH to the pty's foreground process group.
  ioctl(master_, TIOCSWINSZ, &size);
}

// Writes as if the child had written to its terminal; O_NOCTTY keeps the pty from becoming the
// test's controlling terminal, and the bytes show up at the next pump.
void PtyGame::write_to_screen(const std::string& bytes) {
  const char* name = ptsname(master_);
  if (name == nullptr) return;
  const int slave = open(name, O_WRONLY | O_NOCTTY);
  if (slave < 0) return;
  [[maybe_unused]] ssize_t n = write(slave, bytes.data(), bytes.size());
  close(slave);
}

void PtyGame::close_terminal() {
  // Read what is there first, so the screen shows what kep drew.
  pump(0);
  // Closing the master hangs up the child's terminal; from here type, on_output and pump's master
  // read all do nothing.
  close(master_);
  master_ = -1;
  emulator_->master = -1;
}

}  // namespace kep::e2e
