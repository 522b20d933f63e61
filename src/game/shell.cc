#include "game/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include "base/exit_status.h"
#include "base/signals.h"

namespace kep {

namespace {

// Readable when the child has ended; -1 when the kernel can't give one.
int open_pidfd(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

// What the child needs to start the command.
struct Command {
  const char* shell;
  char* line;
  int error_fd;  // the command's standard error; -1: the game's own
};

// The child, from clone() to exec: it runs on a stack of its own in the
// game's memory while the game is held (CLONE_VFORK), with every signal
// blocked. It writes nothing of the game's and makes only
// async-signal-safe calls: the game's handlers out, the job-control keys
// ignored, then the signals unblocked and the shell started.
__attribute__((no_sanitize("address", "undefined"))) int start_command(
    void* argument) {
  const Command* command = static_cast<const Command*>(argument);
  reset_signal_handlers_in_child();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s : {SIGINT, SIGQUIT, SIGTSTP}) sigaction(s, &ignore, nullptr);
  if (command->error_fd >= 0) dup2(command->error_fd, STDERR_FILENO);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char sh[] = "sh";
  char dash_c[] = "-c";
  char* argv[] = {sh, dash_c, command->line, nullptr};
  execve(command->shell, argv, environ);
  _exit(127);
}

}  // namespace

RealShell::~RealShell() {
  if (quiet_fd_ >= 0) close(quiet_fd_);
}

RealShell::RealShell(const char* shell)
    : shell_(shell), stack_(new char[kChildStack]) {
  // The shell reaps its own children: with SIGCHLD ignored (a parent may
  // hand that down) they would vanish before their status is read.
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) == 0 &&
      current.sa_handler == SIG_IGN)
    signal(SIGCHLD, SIG_DFL);
}

int RealShell::system(const char* command, std::size_t length) {
  std::memcpy(line_, command, length);
  line_[length] = '\0';
  // Standard error a terminal is the screen the game draws on (or one the
  // player watches): what the shell says about its own trouble ("echo: I/O
  // error" with standard output closed) stays off it. Only the status
  // tells.
  int error_fd = -1;
  if (isatty(STDERR_FILENO) == 1) {
    if (quiet_fd_ < 0) quiet_fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    error_fd = quiet_fd_;
  }

  // Every signal blocked across the spawn, so that no handler of the game
  // runs in the child before its dispositions are set. The child shares
  // the game's memory and the game waits until it has started the shell
  // (vfork semantics): nothing of the game is copied.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  Command start{shell_, line_, error_fd};
  const pid_t child = clone(start_command, stack_.get() + kChildStack,
                            CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  if (child > 0) set_running_child(child);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) return 127;  // no shell could be started
  return wait_for(child);
}

int RealShell::wait_for(int child) {
  const int pidfd = open_pidfd(child);
  bool killed = false;
  for (;;) {
    if (!killed && pending_stop_signal() != 0) {
      kill(child, SIGKILL);
      killed = true;
    }
    // Whether it ended, leaving it unreaped: its id stays its own until
    // the fault handler can no longer reach it.
    siginfo_t info{};
    const int done = waitid(P_PID, static_cast<id_t>(child), &info,
                            WEXITED | WNOHANG | WNOWAIT);
    if (done == 0 && info.si_pid == child) break;
    if (done < 0 && errno != EINTR) break;  // gone, and its status with it
    // Wait for the child's end or a signal. Without a pidfd or a wake pipe,
    // look again every few milliseconds.
    pollfd fds[2];
    nfds_t count = 0;
    if (pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
    if (signal_wake_fd() >= 0) fds[count++] = {signal_wake_fd(), POLLIN, 0};
    const bool complete = pidfd >= 0 && signal_wake_fd() >= 0;
    poll(fds, count, complete ? -1 : 5);
    if (signal_wake_fd() >= 0 && fds[count - 1].revents != 0)
      drain_signal_wake();
  }
  set_running_child(0);
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) close(pidfd);
  return status_of(wait_status);
}

}  // namespace kep
