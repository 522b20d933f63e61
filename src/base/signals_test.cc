#include "base/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace kep {
namespace {

enum class Takes { kStop, kSuspend, kResize, kResume };

struct Raised {
  int signal_number;
  Takes takes;
};

// Whether the wake descriptor is readable now.
bool woken() {
  pollfd wake = {signal_wake_fd(), POLLIN, 0};
  return poll(&wake, 1, 0) == 1;
}

// Each signal kind raised while the handlers are in: what the game takes
// from it at its next safe point, and nothing else.
TEST(Signals, EachSignalIsTakenAsItsKind) {
  const Raised table[] = {
      {SIGINT, Takes::kStop},     {SIGTERM, Takes::kStop},
      {SIGHUP, Takes::kStop},     {SIGQUIT, Takes::kStop},
      {SIGUSR1, Takes::kStop},    {SIGUSR2, Takes::kStop},
      {SIGALRM, Takes::kStop},    {SIGPIPE, Takes::kStop},
      {SIGXCPU, Takes::kStop},    {SIGXFSZ, Takes::kStop},
      {SIGIO, Takes::kStop},      {SIGPWR, Takes::kStop},
      {SIGSTKFLT, Takes::kStop},  {SIGPROF, Takes::kStop},
      {SIGRTMIN, Takes::kStop},   {SIGRTMAX, Takes::kStop},
      {SIGTSTP, Takes::kSuspend}, {SIGWINCH, Takes::kResize},
      {SIGCONT, Takes::kResume},
  };
  for (const Raised& r : table) {
    SCOPED_TRACE(sigabbrev_np(r.signal_number) ? sigabbrev_np(r.signal_number)
                                               : "RT");
    install_signal_handlers();
    drain_signal_wake();
    ASSERT_FALSE(woken());
    raise(r.signal_number);
    EXPECT_TRUE(woken());
    EXPECT_EQ(pending_stop_signal(),
              r.takes == Takes::kStop ? r.signal_number : 0);
    EXPECT_EQ(take_suspend_request(), r.takes == Takes::kSuspend);
    EXPECT_EQ(take_resize(), r.takes == Takes::kResize);
    EXPECT_EQ(take_resume(), r.takes == Takes::kResume);
    // Taken once: the record is clear; a stop stays, the run is ending.
    EXPECT_FALSE(take_suspend_request() || take_resize() || take_resume());
    EXPECT_EQ(pending_stop_signal(),
              r.takes == Takes::kStop ? r.signal_number : 0);
    drain_signal_wake();
    EXPECT_FALSE(woken());
    restore_signal_handlers();
    EXPECT_EQ(pending_stop_signal(), 0);
  }
}

// Every signal whose default action ends the process has a handler of the
// game's, so none can end the run with the terminal left raw; the rest
// (stop, continue, ignore, and the two that can't be caught) keep theirs.
TEST(Signals, EverySignalThatWouldEndTheProcessIsHandled) {
  install_signal_handlers();
  for (int n = 1; n < NSIG; ++n) {
    struct sigaction now {};
    if (sigaction(n, nullptr, &now) != 0) continue;  // not a signal here
    const bool keeps_default = n == SIGKILL || n == SIGSTOP || n == SIGTTIN ||
                               n == SIGTTOU || n == SIGCHLD || n == SIGURG;
    EXPECT_EQ(now.sa_handler == SIG_DFL, keeps_default)
        << (sigabbrev_np(n) ? sigabbrev_np(n) : std::to_string(n).c_str());
  }
  restore_signal_handlers();
}

TEST(Signals, TheFirstStopCountsAndEventsComeTwiceAsOne) {
  install_signal_handlers();
  raise(SIGTERM);
  raise(SIGINT);
  raise(SIGWINCH);
  raise(SIGWINCH);
  EXPECT_EQ(pending_stop_signal(), SIGTERM);
  EXPECT_TRUE(take_resize());
  EXPECT_FALSE(take_resize());
  // A second install (a new start) clears the records.
  install_signal_handlers();
  EXPECT_EQ(pending_stop_signal(), 0);
  restore_signal_handlers();
}

// What was there before the handlers: an ignored stop signal stays ignored
// (nohup), a handler of someone else's comes back on restore.
TEST(Signals, IgnoredStaysIgnoredAndRestorePutsBackWhatWasThere) {
  signal(SIGHUP, SIG_IGN);
  static int calls = 0;
  signal(SIGUSR2, [](int) { ++calls; });
  install_signal_handlers();
  raise(SIGHUP);
  EXPECT_EQ(pending_stop_signal(), 0);
  raise(SIGUSR2);
  EXPECT_EQ(pending_stop_signal(), SIGUSR2);
  EXPECT_EQ(calls, 0);
  restore_signal_handlers();
  raise(SIGUSR2);
  EXPECT_EQ(calls, 1);
  struct sigaction hup {};
  sigaction(SIGHUP, nullptr, &hup);
  EXPECT_EQ(hup.sa_handler, SIG_IGN);
  signal(SIGHUP, SIG_DFL);
  signal(SIGUSR2, SIG_DFL);
}

// The trace's child calls this before it unblocks: every handler of the
// game is gone, what was ignored stays ignored.
TEST(Signals, TheChildLosesEveryHandlerOfTheGame) {
  signal(SIGHUP, SIG_IGN);
  install_signal_handlers();
  reset_signal_handlers_in_child();
  for (int n : {SIGINT, SIGTERM, SIGTSTP, SIGWINCH, SIGCONT, SIGSEGV, SIGABRT,
                SIGRTMIN}) {
    struct sigaction now {};
    sigaction(n, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << n;
  }
  struct sigaction hup {};
  sigaction(SIGHUP, nullptr, &hup);
  EXPECT_EQ(hup.sa_handler, SIG_IGN);
  restore_signal_handlers();
  signal(SIGHUP, SIG_DFL);
}

// A fault, from a real fault or from kill: the running command is ended,
// the terminal's bytes are written, and the process dies of the signal. The
// command (here a child that would wait a minute) holds the write end of
// the pipe too, so the pipe reaches its end only when both have gone.
TEST(SignalsDeathTest, AFaultEndsTheCommandGivesTheTerminalBackAndDies) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (int fault :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(sigabbrev_np(fault));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    EXPECT_EXIT(
        {
          close(out[0]);
          const pid_t command = fork();
          if (command == 0) {
            // Only the pipe: the test harness sees the game die at once.
            for (int fd = 0; fd < 1024; ++fd)
              if (fd != out[1]) close(fd);
            sleep(30);
            _exit(0);
          }
          const char bytes[] = "given back";
          set_fault_restore(out[1], termios{}, bytes, sizeof bytes - 1);
          set_running_child(command);
          install_signal_handlers();
          kill(getpid(), fault);
          _exit(0);
        },
        testing::KilledBySignal(fault), "");
    close(out[1]);
    std::string written;
    char buffer[64];
    for (;;) {
      pollfd end = {out[0], POLLIN, 0};
      ASSERT_EQ(poll(&end, 1, 10000), 1) << "the command outlived the game";
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      written.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    EXPECT_EQ(written, "given back");
  }
}

// The terminal's data published again (after a resize): a fault gives back
// the new one.
TEST(SignalsDeathTest, AFaultGivesBackTheLastDataPublished) {
  GTEST_FLAG_SET(death_test_style, "fast");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  EXPECT_EXIT(
      {
        close(out[0]);
        set_fault_restore(out[1], termios{}, "24 lines", 8);
        install_signal_handlers();
        set_fault_restore(out[1], termios{}, "60 lines", 8);
        raise(SIGSEGV);
        _exit(0);
      },
      testing::KilledBySignal(SIGSEGV), "");
  close(out[1]);
  char buffer[16] = {};
  EXPECT_EQ(read(out[0], buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "60 lines");
  close(out[0]);
}

}  // namespace
}  // namespace kep
