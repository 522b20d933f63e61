#include "game_process.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace kep::web {

namespace {

// Why the game could not be executed, in words that need no allocation or
// locale (strerror is neither async-signal-safe nor free of them): the
// common causes by name, any other by its number, written into `buffer`.
const char* exec_failure(int error) {
  switch (error) {
    case ENOENT: return "no such file";
    case EACCES: return "permission denied";
    case ENOEXEC: return "not an executable";
    case ENOMEM: return "out of memory";
  }
  static char buffer[24] = "error ";
  char* p = buffer + 6;
  char digits[12];
  int n = 0;
  unsigned value = static_cast<unsigned>(error);
  do digits[n++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) != 0 && n < 11);
  while (n > 0) *p++ = digits[--n];
  *p = '\0';
  return buffer;
}

// Only async-signal-safe calls between fork and exec. Every signal is
// blocked on the way in: the server's handlers (which write to the server's
// own wake-up pipe) must never run in the child, so a hang-up sent the
// moment the game started waits until the default action is back.
[[noreturn]] void run_game_in_child(const char* game, const char* folder) {
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  for (int s : {SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  auto fail = [](const char* what) {
    const char* text = "kep-web: cannot start the game: ";
    (void)!write(2, text, std::strlen(text));
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, "\r\n", 2);
    _exit(127);
  };
  if (chdir(folder) != 0) fail("no story folder");
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 1) < 0) fail("no /dev/null");
  close_range(3, ~0U, 0);

  char* const argv[] = {const_cast<char*>("kep"), const_cast<char*>(folder),
                        nullptr};
  char* const envp[] = {const_cast<char*>("TERM=xterm-256color"),
                        const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  execve(game, argv, envp);
  fail(exec_failure(errno));
  _exit(127);
}

}  // namespace

Status start_game(const std::string& game, const std::string& folder, int cols,
                  int rows, GameProcess& process) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  int master = -1;
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) run_game_in_child(game.c_str(), folder.c_str());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0)
    return Status::error(
        code_of_errno(errno), "",
        std::string("no pseudo-terminal: ") + std::strerror(errno));
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  process = {pid, master};
  return {};
}

void set_pty_size(int master, int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master, TIOCSWINSZ, &size);
}

}  // namespace kep::web
