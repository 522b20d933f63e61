#include "frame/shell.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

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

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 127;
}

}  // namespace

RealShell::RealShell(const char* shell) : shell_(shell) {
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

  // Every signal blocked across the fork, so that no handler of the game
  // runs in the child before its dispositions are set.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t child = fork();
  if (child == 0) {
    for (int s : {SIGINT, SIGQUIT, SIGTSTP}) signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(shell_, "sh", "-c", line_, static_cast<char*>(nullptr));
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) return 127;  // no shell could be started
  return wait_for(child);
}

int RealShell::wait_for(int child) {
  const int pidfd = open_pidfd(child);
  bool killed = false;
  int wait_status = 0;
  for (;;) {
    if (!killed && pending_stop_signal() != 0) {
      kill(child, SIGKILL);
      killed = true;
    }
    const pid_t done = waitpid(child, &wait_status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      wait_status = 0;  // the child is gone and its status with it
      break;
    }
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
  if (pidfd >= 0) close(pidfd);
  return status_of(wait_status);
}

}  // namespace kep
