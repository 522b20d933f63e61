/*
 * Checks status_of() on wait statuses from real children: each is forked, ended by an exit or a
 * signal, and reaped, so the kernel builds every status.
 */
#include "base/exit_status.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "gtest/gtest.h"

namespace kep {
namespace {

// The wait status of a real child that `end` ends, reaped with `options`.
template <typename End>
int wait_status_of(End end, int options) {
  const pid_t child = fork();
  if (child == 0) {
    end();
    // Reached only when `end` returns; 99 matches no expected status, so the check then fails.
    _exit(99);
  }
  int wait_status = 0;
  EXPECT_EQ(waitpid(child, &wait_status, options), child);
  return wait_status;
}

TEST(ExitStatus, ReportsTheChildsEndAsAShellWould) {
  EXPECT_EQ(status_of(wait_status_of([] { _exit(0); }, 0)), 0);
  EXPECT_EQ(status_of(wait_status_of([] { _exit(3); }, 0)), 3);
  EXPECT_EQ(status_of(wait_status_of([] { _exit(255); }, 0)), 255);
  EXPECT_EQ(status_of(wait_status_of([] { raise(SIGKILL); }, 0)),
            128 + SIGKILL);
  EXPECT_EQ(status_of(wait_status_of([] { raise(SIGTERM); }, 0)),
            128 + SIGTERM);
}

TEST(ExitStatus, AChildSeenStoppedHasNoExitStatus) {
  const pid_t child = fork();
  if (child == 0) {
    raise(SIGSTOP);
    _exit(0);
  }
  int wait_status = 0;
  // WUNTRACED makes waitpid report the stop; the child is then killed and reaped so none is left
  // stopped.
  ASSERT_EQ(waitpid(child, &wait_status, WUNTRACED), child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(WIFSTOPPED(wait_status));
  EXPECT_EQ(status_of(wait_status), kNoExitStatus);
}

}  // namespace
}  // namespace kep
