// What a terminal program owes the terminal it shares: trace lines that
// keep out of the screen's way, Ctrl-L, signals that end the run and still
// give the terminal back, a clean terminal without an alternate screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>

#include "pty_game.h"

namespace kep::e2e {
namespace {

const std::string kTiny = std::string(KEP_E2E_FIXTURES) + "/tiny";
const std::string kQuit = "                      3) QUIT";

// With standard output on the game's own terminal, the trace lines of a page
// turn show at column 1 on the last lines, the page above them stays where
// it is, and the next screen leaves nothing of them.
TEST(TraceOnTheTerminal, LinesStartAtColumnOneThePageStaysAndNothingRemains) {
  WrittenStory story(600);
  PtyGame game({.directory = story.path, .output_to_terminal = true});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type("\r1\r1\r");
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13, 30))
      << game.screen();
  game.type("1\r");
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13)) << game.screen();
  game.type("1");
  ASSERT_TRUE(game.wait_for_input(40, " Selection: 1", 40, 13));
  const std::string page_102 = game.screen();
  const std::vector<std::string> rows = split_lines(page_102);

  // Back to 101: 600 choice records load while page 102 is on the screen.
  const std::set<std::string> messages = {
      "Running story",      "Reading story page",
      "Found story record", "Reading story text for page.",
      "Found story text.",  "Reading story choices for page.",
      "Found choice",       "Displaying story page"};
  int samples_with_trace = 0;
  std::string fault;
  game.type("\r");
  // Until the blank screen that comes before the new page (or the page).
  auto check = [&] {
    if (game.line(5) == "STORY ID: 101") return true;
    if (game.screen() == std::string(40, '\n')) return true;
    bool traced = false;
    for (int line = 1; line <= 40; ++line) {
      const std::string text = game.line(line);
      if (text == rows[static_cast<std::size_t>(line - 1)]) continue;
      if (line >= 39 && (text.empty() || messages.count(text) != 0)) {
        traced = traced || !text.empty();
        continue;
      }
      if (fault.empty()) fault = "line " + std::to_string(line) + ": " + text;
    }
    if (traced) ++samples_with_trace;
    return false;
  };
  ASSERT_TRUE(game.wait_for(check, 30)) << game.screen();
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13)) << game.screen();
  EXPECT_EQ(fault, "") << page_102;
  EXPECT_GT(samples_with_trace, 0) << "no trace line was seen";
  // Nothing of the trace is left on the new page.
  for (int line = 1; line <= 40; ++line)
    EXPECT_EQ(messages.count(game.line(line)), 0u) << "line " << line;
  EXPECT_EQ(game.line(39), "");
  EXPECT_EQ(game.line(40), " Selection: 1");  // the field keeps its digit

  game.type("\x03");
  EXPECT_EQ(game.wait_exit(), 130);
  expect_terminal_given_back(game);
}

// Ctrl-L draws the screen anew after other output garbled it: its
// characters, and its own plain look after output that left the terminal
// drawing bold, underlined, reversed and in colour, on the page and the
// pages after it.
TEST(Keys, CtrlLRedrawsTheScreen) {
  PtyGame game({.directory = kTiny});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type("\r1\r1\r");
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13)) << game.screen();
  const std::string page = game.screen();
  ASSERT_EQ(game.styled_cells(), 0);
  game.write_to_screen(
      "\r\nBroadcast message from root: lunch\r\n\x1b[1;4;7;31;42m");
  ASSERT_TRUE(game.wait_for(
      [&] { return game.screen().find("Broadcast") != std::string::npos; }));
  game.type("\x0c");
  ASSERT_TRUE(game.wait_for([&] { return game.screen() == page; }))
      << game.screen();
  EXPECT_EQ(game.styled_cells(), 0);
  EXPECT_EQ(game.cursor_line(), 40);
  EXPECT_EQ(game.cursor_column(), 13);
  game.type("3\r");  // the page is still playable: an empty slot, asked again
  game.type("1\r");
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13)) << game.screen();
  EXPECT_EQ(game.styled_cells(), 0);
  game.type("\x03");
  EXPECT_EQ(game.wait_exit(), 130);
}

// The number pad's Enter, digits and signs, as each mode of the pad sends
// them, on the title screen, the menus, About and a page: on terminals whose
// description names the pad's keys (xterm, and vt100 with its own layout of
// them), names none (screen) or names one that sends something else (linux: 5
// without Num Lock).
TEST(Keys, TheNumberPadTypesDigitsAndEnterInEveryMode) {
  const std::string pad_enter = "\x1bOM";
  const std::string about_prompt =
      "    Press enter to return to the main menu.";
  auto pad = [](char digit) {
    return std::string("\x1bO") + char('p' + digit - '0');
  };
  struct Case {
    std::string term;
    std::string other_five;  // another sequence that means 5, if any
  };
  for (const Case& c : {Case{"xterm", ""}, Case{"vt100", ""},
                        Case{"screen", ""}, Case{"linux", "\x1b[G"}}) {
    SCOPED_TRACE(c.term);
    PtyGame game({.directory = kTiny, .term = c.term});
    ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
    game.type(pad_enter);
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
    // About reads any character: the pad's + is one.
    game.type(pad('2') + pad_enter);
    ASSERT_TRUE(game.wait_for_input(32, about_prompt, 32, 44)) << game.screen();
    game.type("\x1bOk");
    ASSERT_TRUE(game.wait_for_input(32, about_prompt + "+", 32, 44))
        << game.screen();
    game.type(pad_enter);
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
    game.type(pad('1'));
    ASSERT_TRUE(
        game.wait_for_input(18, "                   Selection: 1", 18, 31))
        << game.screen();
    game.type(pad_enter + pad('1') + pad_enter);
    ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13))
        << game.screen();
    for (char digit = '0'; digit <= '9'; ++digit) {
      game.type(pad(digit));
      ASSERT_TRUE(
          game.wait_for_input(40, std::string(" Selection: ") + digit, 40, 13))
          << game.screen();
    }
    if (!c.other_five.empty()) {
      game.type(c.other_five);
      ASSERT_TRUE(game.wait_for_input(40, " Selection: 5", 40, 13))
          << game.screen();
    }
    // Numeric mode: plain digits and a carriage return.
    game.type("2\r");
    ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 103", 40, 13))
        << game.screen();
    game.type("\x03");
    EXPECT_EQ(game.wait_exit(), 130);
  }
}

// Every signal whose default action ends the process gives the terminal back
// first: those the game can act on end the run with 128+N and a report; a
// fault (SIGABRT, SIGTRAP, SIGSYS) gives it back from the handler, then the
// default action ends the process.
TEST(Signals, EveryEndingSignalGivesTheTerminalBack) {
  struct Case {
    int signal_number;
    std::string report;
  };
  for (const Case& c :
       {Case{SIGUSR1, "kep: stopped by SIGUSR1\n"},
        Case{SIGUSR2, "kep: stopped by SIGUSR2\n"},
        Case{SIGALRM, "kep: stopped by SIGALRM\n"},
        Case{SIGPIPE, "kep: stopped by SIGPIPE\n"},
        Case{SIGVTALRM, "kep: stopped by SIGVTALRM\n"},
        Case{SIGXCPU, "kep: stopped by SIGXCPU\n"},
        Case{SIGXFSZ, "kep: stopped by SIGXFSZ\n"}, Case{SIGABRT, ""},
        Case{SIGTRAP, ""}, Case{SIGSYS, ""}}) {
    PtyGame game({.directory = kTiny});
    ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
    game.type("\r");
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31));
    kill(game.pid(), c.signal_number);
    const int status = game.wait_exit();
    if (c.report.empty()) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(game.exit_signal(), c.signal_number);
    } else {
      EXPECT_EQ(status, 128 + c.signal_number) << c.report;
    }
    EXPECT_EQ(game.errors(), c.report);
    expect_terminal_given_back(game);
  }
}

// A stop signal while a page with 10,000 choice records loads ends the run
// as the running trace command ends, not after the load.
TEST(Signals, StopSignalDuringALongPageLoadEndsTheRunAtOnce) {
  const int kRoads = 10000;
  WrittenStory story(kRoads);
  PtyGame game({.directory = story.path});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type("\r1\r1\r");
  ASSERT_TRUE(game.wait_for(
      [&] { return count_lines(game.trace(), "Found choice") > 20; }, 10));
  kill(game.pid(), SIGTERM);
  EXPECT_EQ(game.wait_exit(10), 143);
  EXPECT_LT(count_lines(game.trace(), "Found choice"), kRoads);
  EXPECT_EQ(game.errors(), "kep: stopped by SIGTERM\n");
  expect_terminal_given_back(game);
}

// A terminal closed while a long page loads ends the run at once, also when
// SIGHUP is ignored (nohup) and only the terminal itself can tell.
TEST(Signals, ATerminalClosedDuringALongPageLoadEndsTheRunAtOnce) {
  const int kRoads = 10000;
  for (bool ignore_sighup : {false, true}) {
    WrittenStory story(kRoads);
    PtyGame game({.directory = story.path, .ignore_sighup = ignore_sighup});
    ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
    game.type("\r1\r1\r");
    ASSERT_TRUE(game.wait_for(
        [&] { return count_lines(game.trace(), "Found choice") > 20; }, 10));
    game.close_terminal();
    // SIGHUP and the failing terminal come together: either ends the run.
    const int status = game.wait_exit(10);
    if (ignore_sighup || status == 1) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(game.errors(), "kep: end of input: the terminal is gone\n");
    } else {
      EXPECT_EQ(status, 129);
    }
    EXPECT_LT(count_lines(game.trace(), "Found choice"), kRoads);
  }
}

// Ctrl-C, SIGTERM and a hang-up while the game scans a huge choice file (a
// sparse terabyte of one line, far more than a test could wait for) end the
// run within one buffer of the scan.
TEST(Signals, AStopDuringAScanOfAHugeFileEndsTheRunAtOnce) {
  struct Case {
    int signal_number;
    bool by_key;  // Ctrl-C typed, rather than the signal sent
  };
  for (const Case& c :
       {Case{SIGINT, true}, Case{SIGTERM, false}, Case{SIGHUP, false}}) {
    SCOPED_TRACE(sigabbrev_np(c.signal_number));
    WrittenStory story(4);
    std::filesystem::path choices = story.path + "/data/story-choice.dat";
    std::filesystem::resize_file(
        choices, std::filesystem::file_size(choices) + (1ull << 40));
    PtyGame game({.directory = story.path});
    ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
    game.type("\r1\r1\r");
    // The page's own four records come first; then the scan goes on into
    // the hole for as long as it takes. Well into it, no trace command runs.
    ASSERT_TRUE(
        game.wait_for([&] { return game.bytes_read() > (256u << 20); }, 10));
    ASSERT_EQ(count_lines(game.trace(), "Found choice"), 4);
    if (c.by_key) {
      game.type("\x03");
    } else {
      kill(game.pid(), c.signal_number);
    }
    EXPECT_EQ(game.wait_exit(10), 128 + c.signal_number) << game.errors();
    EXPECT_EQ(game.trace().find("Displaying story page"), std::string::npos);
    expect_terminal_given_back(game);
  }
}

// A fault (kill -SEGV) while a trace command runs ends the command with the
// game: here the command waits to write into a full trace pipe, and would
// wait there for ever once the game is gone.
TEST(Signals, AFaultDuringAPageLoadLeavesNoCommandBehind) {
  WrittenStory story(10000);
  PtyGame game({.directory = story.path, .trace_unread = true});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type("\r1\r1\r");
  pid_t command = 0;
  ASSERT_TRUE(game.wait_for(
      [&] {
        if (!game.trace_pipe_full()) return false;
        for (const auto& [pid, p] : processes())
          if (p.parent == game.pid()) command = pid;
        return command != 0;
      },
      20));
  kill(game.pid(), SIGSEGV);
  EXPECT_EQ(game.wait_exit(), -1);
  EXPECT_EQ(game.exit_signal(), SIGSEGV);
  expect_terminal_given_back(game);
  // Gone, or a zombie its new parent has yet to reap; never still waiting.
  EXPECT_TRUE(game.wait_for(
      [&] {
        const char state = state_of(command);
        return state == '-' || state == 'Z';
      },
      5))
      << "the command is left in state " << state_of(command);
}

// Without an alternate screen (vt100) quitting clears what the game drew.
TEST(Terminal, QuittingOnAVt100LeavesACleanTerminal) {
  PtyGame game({.directory = kTiny, .term = "vt100"});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type("\r");
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("3\r");
  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(game.screen(), std::string(40, '\n'));
  EXPECT_EQ(game.cursor_line(), 1);
  EXPECT_EQ(game.cursor_column(), 1);
  expect_terminal_given_back(game);
}

}  // namespace
}  // namespace kep::e2e
