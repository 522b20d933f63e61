// kep under a real job-control shell (bash) in a terminal emulator, as
// players run it: Ctrl-Z and `fg` under a parent process, the job-control
// keys while a trace command runs, and what reaches the shell after the
// game ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "pty_game.h"

namespace kep::e2e {
namespace {

const std::string kQuit = "                      3) QUIT";
const std::string kPrompt = "kep$";
const std::string kCtrlZ = "\x1a";

// kep as started by the shell `ancestor`, or 0.
pid_t find_kep(pid_t ancestor) {
  const auto all = processes();
  for (const auto& [pid, p] : all) {
    if (p.name != "kep") continue;
    for (pid_t up = p.parent; up > 1;) {
      if (up == ancestor) return pid;
      auto it = all.find(up);
      if (it == all.end()) break;
      up = it->second.parent;
    }
  }
  return 0;
}

// The processes under `ancestor`, one "pid name state" per line.
std::string describe(pid_t ancestor) {
  const auto all = processes();
  std::string text;
  for (const auto& [pid, p] : all) {
    for (pid_t up = pid; up > 1;) {
      if (up == ancestor) {
        text += std::to_string(pid) + " " + p.name + " " + p.state + "\n";
        break;
      }
      auto it = all.find(up);
      if (it == all.end()) break;
      up = it->second.parent;
    }
  }
  return text;
}

// bash -i in the terminal, with "kep$ " as its prompt, in `directory`.
class Shell {
 public:
  explicit Shell(const std::string& directory)
      : term_({.directory = directory,
               .command = {"bash", "--norc", "--noprofile", "-i"},
               .output_to_terminal = true,
               .environment = {"PS1=kep$ ", "HISTFILE=/dev/null",
                               "PROMPT_COMMAND=",
                               "PATH=" + std::string(getenv("PATH"))}}) {}

  PtyGame& term() { return term_; }

  /// Waits until the shell waits for a command: the cursor right after a
  /// prompt, on the primary screen.
  bool wait_prompt(double seconds = 15) {
    return term_.wait_for(
        [&] {
          return !term_.alternate_screen() &&
                 term_.line(term_.cursor_line()) == kPrompt &&
                 term_.cursor_column() == 6;
        },
        seconds);
  }

  void run(const std::string& command) { term_.type(command + "\r"); }

  /// The exit status of the last command, through `echo`.
  int last_status() {
    run("s=$?; clear; echo \"status=$s\"");
    int status = -1;
    term_.wait_for([&] {
      return std::sscanf(term_.line(1).c_str(), "status=%d", &status) == 1 &&
             term_.line(2) == kPrompt;
    });
    return status;
  }

  /// Waits for kep to appear under the shell; its pid, or 0.
  pid_t wait_kep() {
    pid_t pid = 0;
    term_.wait_for([&] { return (pid = find_kep(term_.pid())) != 0; }, 10);
    return pid;
  }

 private:
  PtyGame term_;
};

// Ctrl-Z, then `fg`: the game stops (the shell's prompt comes back, kep
// is stopped), then continues and shows `back`.
::testing::AssertionResult suspend_and_resume(
    Shell& shell, pid_t kep, const std::function<bool()>& back,
    const std::function<void()>& while_stopped = [] {}) {
  shell.term().type(kCtrlZ);
  if (!shell.term().wait_for([&] { return state_of(kep) == 'T'; }, 10))
    return ::testing::AssertionFailure() << "kep did not stop\n"
                                         << shell.term().screen();
  if (!shell.wait_prompt())
    return ::testing::AssertionFailure()
           << "no prompt after Ctrl-Z\n"
           << shell.term().screen() << describe(shell.term().pid());
  while_stopped();
  shell.run("fg");
  if (!shell.term().wait_for(back, 10))
    return ::testing::AssertionFailure()
           << "not back after fg (kep " << state_of(kep) << ")\n"
           << shell.term().screen();
  return ::testing::AssertionSuccess();
}

// How many choice records the game has found so far, from its trace.
int roads_found(const WrittenStory& story) {
  return count_lines(story.read("trace.txt"), "Found choice");
}

// Runs kep from the shell in `story`'s directory, its trace and report into
// files there, and turns to page 101: true once its long load is under way.
::testing::AssertionResult start_long_page_load(Shell& shell,
                                                const WrittenStory& story) {
  if (!shell.wait_prompt())
    return ::testing::AssertionFailure() << "no prompt\n"
                                         << shell.term().screen();
  shell.run(std::string(KEP_BINARY) + " >trace.txt 2>errors.txt");
  PtyGame& term = shell.term();
  if (!term.wait_for_input(19, kPressEnter, 31, 1))
    return ::testing::AssertionFailure() << "no title\n" << term.screen();
  term.type("\r1\r1\r");
  if (!term.wait_for([&] { return roads_found(story) > 20; }, 10))
    return ::testing::AssertionFailure() << "the load did not start\n"
                                         << term.screen();
  return ::testing::AssertionSuccess();
}

struct Parent {
  const char* name;
  std::string command;  // starts kep; standard output and error go on
};

void PrintTo(const Parent& parent, std::ostream* os) { *os << parent.name; }

class UnderAParent : public ::testing::TestWithParam<Parent> {};

// Ten times in a row at the title, the main menu, a page and during a page
// turn; a resize while stopped is taken on resume.
TEST_P(UnderAParent, SuspendAndResumeTenTimesAnywhere) {
  const int kRoads = 600;  // a page turn of about a second
  WrittenStory story(kRoads);
  std::ofstream(story.path + "/Makefile") << "run:\n\t" << KEP_BINARY << "\n";
  Shell shell(story.path);
  ASSERT_TRUE(shell.wait_prompt()) << shell.term().screen();
  shell.run(GetParam().command + " >trace.txt 2>errors.txt");
  PtyGame& term = shell.term();
  ASSERT_TRUE(term.wait_for_input(19, kPressEnter, 31, 1)) << term.screen();
  const pid_t kep = shell.wait_kep();
  ASSERT_NE(kep, 0);

  auto title = [&] {
    return term.line(19) == kPressEnter && term.cursor_line() == 31 &&
           term.cursor_column() == 1;
  };
  for (int i = 0; i < 10; ++i) {
    if (i == 5) {
      // Smaller while stopped: on resume the game shows what fits.
      ASSERT_TRUE(suspend_and_resume(
          shell, kep,
          [&] {
            return term.alternate_screen() &&
                   term.screen().find("PRESS ENTER KEY") != std::string::npos;
          },
          [&] { term.resize(24, 80); }));
      term.resize(40, 80);
    }
    ASSERT_TRUE(suspend_and_resume(shell, kep, title)) << "title " << i;
  }

  term.type("\r");
  auto menu = [&] {
    return term.line(16) == kQuit && term.cursor_line() == 18 &&
           term.cursor_column() == 31;
  };
  ASSERT_TRUE(term.wait_for(menu)) << term.screen();
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(suspend_and_resume(shell, kep, menu)) << "menu " << i;

  // Episode 1: its first page loads for about a second. Suspend and resume ten
  // times while it loads; each stop comes before the load is over.
  term.type("1\r1\r");
  ASSERT_TRUE(term.wait_for([&] { return roads_found(story) > 20; }, 10));
  // While the page loads the terminal shows the blank screen that came
  // before it; back in full-screen mode is what tells the game resumed.
  auto loading_or_page = [&] {
    return term.alternate_screen() &&
           (term.line(5) == "STORY ID: 101" || term.line(1).empty());
  };
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(suspend_and_resume(shell, kep, loading_or_page))
        << "page turn " << i;
    EXPECT_LT(roads_found(story), kRoads) << "the load was over at stop " << i;
  }
  auto page = [&] {
    return term.line(5) == "STORY ID: 101" && term.cursor_line() == 40 &&
           term.cursor_column() == 13;
  };
  ASSERT_TRUE(term.wait_for(page, 60)) << term.screen();
  EXPECT_EQ(roads_found(story), kRoads);
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(suspend_and_resume(shell, kep, page)) << "page " << i;

  // On to page 102, the end, and quit.
  term.type("1\r");
  ASSERT_TRUE(term.wait_for_line(5, "STORY ID: 102")) << term.screen();
  term.type("2\r");
  ASSERT_TRUE(term.wait_for(menu)) << term.screen();
  term.type("3\r");
  ASSERT_TRUE(shell.wait_prompt()) << term.screen();
  EXPECT_EQ(shell.last_status(), 0);
  EXPECT_EQ(story.read("errors.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(JobControl, UnderAParent,
                         ::testing::Values(Parent{"Directly", KEP_BINARY},
                                           Parent{"UnderShC",
                                                  std::string("sh -c '") +
                                                      KEP_BINARY + "'"},
                                           Parent{"UnderMake", "make -s run"}),
                         [](const ::testing::TestParamInfo<Parent>& test) {
                           return test.param.name;
                         });

// Ctrl-C and Ctrl-\ while a page loads end the run at once with their own
// status, even though a trace command is running at that moment.
TEST(JobControl, StopKeysDuringAPageTurnEndTheRunAtOnce) {
  const int kRoads = 600;
  struct Case {
    std::string key;
    int status;
    std::string report;
  };
  for (const Case& c : {Case{"\x03", 130, "kep: stopped by SIGINT\n"},
                        Case{"\x1c", 131, "kep: stopped by SIGQUIT\n"}}) {
    WrittenStory story(kRoads);
    Shell shell(story.path);
    ASSERT_TRUE(start_long_page_load(shell, story));
    PtyGame& term = shell.term();
    term.type(c.key);
    ASSERT_TRUE(shell.wait_prompt()) << term.screen();
    EXPECT_LT(roads_found(story), kRoads);
    EXPECT_EQ(story.read("errors.txt"), c.report);
    EXPECT_EQ(shell.last_status(), c.status);
  }
}

// Keys typed while the game is busy, just before it ends, are thrown away:
// the shell never runs them.
TEST(JobControl, KeysTypedBeforeTheEndNeverReachTheShell) {
  const int kRoads = 600;
  WrittenStory story(kRoads, /*bad_choice_last=*/true);
  Shell shell(story.path);
  ASSERT_TRUE(start_long_page_load(shell, story));
  PtyGame& term = shell.term();
  term.type("echo LEAK''ED\r");
  ASSERT_LT(roads_found(story), kRoads) << "typed after the load";
  ASSERT_TRUE(shell.wait_prompt()) << term.screen();
  EXPECT_EQ(shell.last_status(), 1);
  EXPECT_NE(story.read("errors.txt").find("is not 1-4"), std::string::npos);
  shell.run("echo done");
  ASSERT_TRUE(term.wait_for_line(3, "done")) << term.screen();
  EXPECT_EQ(term.screen().find("LEAKED"), std::string::npos) << term.screen();
}

}  // namespace
}  // namespace kep::e2e
