#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/signals.h"
#include "game/game.h"
#include "state/copy_rules.h"
#include "testing/fake_screen_layer.h"
#include "testing/fake_shell.h"
#include "testing/temp_dir.h"

namespace kep {
namespace {

TEST(DebugMessage, CommandLineIsExactlyThreeHundredCharacters) {
  FakeScreenLayer screen;
  FakeShell shell;
  shell.statuses_ = {0, 5};
  Game game(screen, shell);
  const std::string messages[] = {"Found choice", "",
                                  std::string(254, 'm') + "!"};
  for (int call = 0; call < 100; ++call) {
    const std::string& message = messages[call % 3];
    move_text(game.ws.ws_debug_message, message);
    game.p050_debug_message();
    const std::string& line = shell.commands_ran_.back();
    ASSERT_EQ(line.size(), 300u);
    EXPECT_EQ(line.substr(0, 5), "echo ");
    EXPECT_EQ(line.substr(5, 255), std::string(game.ws.ws_debug_message, 255));
    EXPECT_EQ(line.substr(260), std::string(40, ' ')) << "call " << call;
  }
  EXPECT_EQ(shell.commands_ran_[0],
            "echo Found choice" + std::string(283, ' '));
  EXPECT_EQ(game.ws.return_code, 0);  // queued statuses, then the default 0
}

// Runs `message` through the real shell with standard output sent to a
// file; returns what the shell wrote.
std::string run_real(Game& game, const std::string& message) {
  TempDir dir;
  std::string out_path = dir.path() + "/out";
  std::fflush(stdout);
  int saved = ::dup(1);
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::close(out);
  move_text(game.ws.ws_debug_message, message);
  game.p050_debug_message();
  ::dup2(saved, 1);
  ::close(saved);
  std::ifstream in(out_path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DebugMessage, RealShellEchoesAndSetsReturnCode) {
  FakeScreenLayer screen;
  RealShell shell;
  Game game(screen, shell);
  EXPECT_EQ(run_real(game, "Found story record"), "Found story record\n");
  EXPECT_EQ(game.ws.return_code, 0);
  // The message reaches the shell as plain words of the command line.
  EXPECT_EQ(run_real(game, "done; exit 3"), "done\n");
  EXPECT_EQ(game.ws.return_code, 3);
  run_real(game, "x; kill -TERM $$");
  EXPECT_EQ(game.ws.return_code, 128 + 15);
  run_real(game, "x; no-such-command-here 2>/dev/null");
  EXPECT_EQ(game.ws.return_code, 127);
}

int run(Shell& shell, const std::string& line) {
  return shell.system(line.data(), line.size());
}

// Ctrl-C, Ctrl-backslash and Ctrl-Z go to the whole foreground process
// group: the command ignores them and runs on; the game decides.
TEST(RealShell, TheCommandIgnoresTheJobControlKeys) {
  RealShell shell;
  EXPECT_EQ(run(shell, "kill -INT $$; kill -QUIT $$; kill -TSTP $$; exit 7"),
            7);
  EXPECT_EQ(run(shell, "kill -HUP $$"), 128 + SIGHUP);  // others: default
  EXPECT_EQ(RealShell("/no/such/shell").system("echo x", 6), 127);
}

// The command's complaints about its own trouble stay off a terminal (the
// game's screen) and reach a file or a pipe as usual.
TEST(RealShell, TheCommandsErrorsStayOffATerminal) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(screen, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
  struct Case {
    int error_fd;  // the game's standard error
    int read_fd;   // where what reached it is read
    std::string want;
  };
  const Case cases[] = {{screen, terminal, ""},
                        {pipe_fds[1], pipe_fds[0], "oops\n"}};
  for (const Case& c : cases) {
    const int saved = dup(STDERR_FILENO);
    dup2(c.error_fd, STDERR_FILENO);
    RealShell shell;
    const int status = run(shell, "echo oops >&2; exit 4");
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(status, 4);
    const int flags = fcntl(c.read_fd, F_GETFL);
    fcntl(c.read_fd, F_SETFL, flags | O_NONBLOCK);
    char buffer[64];
    const ssize_t n = read(c.read_fd, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              c.want);
  }
  for (int fd : {terminal, screen, pipe_fds[0], pipe_fds[1]}) close(fd);
}

// The game's handlers stay in place while it waits; a stop signal that
// comes meanwhile ends the command at once.
TEST(RealShell, AStopSignalWhileTheCommandRunsEndsIt) {
  install_signal_handlers();
  RealShell shell;
  EXPECT_EQ(run(shell, "kill -USR1 $PPID; exec sleep 60"), 128 + SIGKILL);
  EXPECT_EQ(pending_stop_signal(), SIGUSR1);
  restore_signal_handlers();
  EXPECT_EQ(pending_stop_signal(), 0);
  EXPECT_EQ(run(shell, "exit 0"), 0);
}

}  // namespace
}  // namespace kep
