// Signal handlers that record and wake, and the one that gives the terminal
// back on a fault.
#include "base/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kep {

namespace {

// Set by the handlers, taken by the game at its safe points. Lock-free
// atomics, so that a take is one exchange: a signal that comes between
// reading a record and clearing it can't be lost.
using Record = std::atomic<int>;
static_assert(Record::is_always_lock_free);
Record g_stop_signal{0};
Record g_suspend{0};
Record g_resize{0};
Record g_resumed{0};
// The handlers write a byte here so that a wait in poll() wakes at once.
int g_wake[2] = {-1, -1};

// What a fault gives back, in two slots: a new one is written into the
// slot a fault handler does not read, then published by storing its index
// (and the descriptor) after a signal fence, so a handler always finds one
// slot whole, also while the terminal's data changes (after a resize).
struct Restore {
  termios modes{};
  char bytes[256];
  std::size_t length = 0;
};
Restore g_restore[2];
std::atomic<int> g_restore_slot{0};
std::atomic<int> g_restore_fd{-1};

// The command the game waits for, ended with it by a fault; 0 when none.
std::atomic<pid_t> g_running_child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void wake() {
  if (g_wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_wake[1], &byte, 1);
  }
}

void on_signal(int signal_number) {
  const int saved_errno = errno;
  switch (signal_number) {
    case SIGTSTP: g_suspend.store(1); break;
    case SIGWINCH: g_resize.store(1); break;
    case SIGCONT: g_resumed.store(1); break;
    default: {
      int none = 0;  // the first stop signal counts
      g_stop_signal.compare_exchange_strong(none, signal_number);
      break;
    }
  }
  wake();
  errno = saved_errno;
}

// Installed with SA_RESETHAND | SA_NODEFER: the default action is back in
// place when this runs, so raising the signal again ends the process here,
// whether it came from a real fault or from kill.
void on_fault(int signal_number) {
  // The running command first: with the game gone, nothing would wait for
  // it, and it may be blocked on a full pipe for ever.
  if (const pid_t child = g_running_child.load(); child > 0)
    kill(child, SIGKILL);
  const int fd = g_restore_fd.load();
  const Restore& restore = g_restore[g_restore_slot.load()];
  std::atomic_signal_fence(std::memory_order_acquire);
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < restore.length) {
      ssize_t n = write(fd, restore.bytes + done, restore.length - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    tcsetattr(fd, TCSANOW, &restore.modes);
    tcflush(fd, TCIFLUSH);
  }
  raise(signal_number);
}

enum class Kind { kNone, kStop, kSuspend, kEvent, kFault };

Kind kind_of(int signal_number) {
  switch (signal_number) {
    case SIGTSTP: return Kind::kSuspend;
    case SIGWINCH:
    case SIGCONT: return Kind::kEvent;
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGSYS:
    case SIGTRAP: return Kind::kFault;
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGPIPE:
    case SIGVTALRM:
    case SIGPROF:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGIO:
    case SIGPWR:
    case SIGSTKFLT: return Kind::kStop;
  }
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)
    return Kind::kStop;
  // SIGKILL and SIGSTOP can't be caught; SIGCHLD and SIGURG are ignored by
  // default; SIGTTIN and SIGTTOU keep their default.
  return Kind::kNone;
}

struct Saved {
  bool installed = false;
  struct sigaction previous {};
};
Saved g_saved[NSIG];
bool g_installed = false;

void clear_records() {
  g_stop_signal.store(0);
  g_suspend.store(0);
  g_resize.store(0);
  g_resumed.store(0);
}

}  // namespace

void install_signal_handlers() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
    g_wake[0] = g_wake[1] = -1;
  clear_records();
  if (g_installed) return;
  g_installed = true;
  for (int n = 1; n < NSIG; ++n) {
    const Kind kind = kind_of(n);
    if (kind == Kind::kNone) continue;
    struct sigaction current {};
    if (sigaction(n, nullptr, &current) != 0) continue;
    if ((kind == Kind::kStop || kind == Kind::kSuspend) &&
        current.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (kind == Kind::kFault) {
      action.sa_handler = on_fault;
      action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    } else {
      action.sa_handler = on_signal;
      action.sa_flags = SA_RESTART;
    }
    g_saved[n].installed = sigaction(n, &action, &g_saved[n].previous) == 0;
  }
}

void restore_signal_handlers() {
  clear_records();
  for (int n = 1; n < NSIG; ++n) {
    if (g_saved[n].installed) sigaction(n, &g_saved[n].previous, nullptr);
    g_saved[n].installed = false;
  }
  g_installed = false;
}

int signal_wake_fd() { return g_wake[0]; }

void drain_signal_wake() {
  char buffer[64];
  while (g_wake[0] >= 0 && read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

int pending_stop_signal() { return g_stop_signal.load(); }

bool take_suspend_request() { return g_suspend.exchange(0) != 0; }
bool take_resize() { return g_resize.exchange(0) != 0; }
bool take_resume() { return g_resumed.exchange(0) != 0; }

void reset_signal_handlers_in_child() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int n = 1; n < NSIG; ++n)
    if (g_saved[n].installed) sigaction(n, &default_action, nullptr);
}

void set_running_child(pid_t child) { g_running_child.store(child); }

void set_fault_restore(int fd, const termios& modes, const char* bytes,
                       std::size_t length) {
  const int slot = 1 - g_restore_slot.load();
  Restore& restore = g_restore[slot];
  restore.modes = modes;
  restore.length =
      length < sizeof restore.bytes ? length : sizeof restore.bytes;
  std::memcpy(restore.bytes, bytes, restore.length);
  std::atomic_signal_fence(std::memory_order_release);
  g_restore_slot.store(slot);
  g_restore_fd.store(fd);
}

void clear_fault_restore() { g_restore_fd.store(-1); }

}  // namespace kep
