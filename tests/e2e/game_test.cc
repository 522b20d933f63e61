// Whole games of kep in a terminal emulator, on tiny fixture stories.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pty_game.h"
#include "testing/temp_dir.h"

namespace kep::e2e {
namespace {

using Lines = std::vector<std::string>;

const std::string kTiny = std::string(KEP_E2E_FIXTURES) + "/tiny";
const std::string kQuit = "                      3) QUIT";
const std::string kLocked = "                  4) Topsyturvy (LOCKED)";
const std::string kUnlocked = "                  4) Topsyturvy (UNLOCKED)";
const std::string kAboutPrompt = "    Press enter to return to the main menu.";

// Keys as a terminal sends them (keypad in application mode).
const std::string kEnter = "\r";
const std::string kBackspace = "\x7f";
const std::string kUp = "\x1bOA";
const std::string kPageUp = "\x1b[5~";
const std::string kPageDown = "\x1b[6~";
const std::string kF1 = "\x1bOP";

// Trace of one page: found in the page index, its text and its choices
// loaded, then shown.
Lines page_trace(int choices) {
  Lines lines = {"Found story record", "Reading story text for page.",
                 "Found story text.", "Reading story choices for page."};
  for (int i = 0; i < choices; ++i) lines.push_back("Found choice");
  lines.push_back("Displaying story page");
  return lines;
}

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(WholeGame, AboutLockedFourAWonEpisodeUnlocksFourThenQuit) {
  PtyGame game({.directory = kTiny});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  EXPECT_TRUE(game.alternate_screen());
  EXPECT_EQ(game.line(1), "                    Brolt Enterprises");
  EXPECT_EQ(game.cursor_line(), 31);
  EXPECT_EQ(game.cursor_column(), 1);

  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  EXPECT_EQ(game.line(19), "");  // the title is gone
  EXPECT_EQ(game.cursor_line(), 18);
  EXPECT_EQ(game.cursor_column(), 31);

  // About, and back: the menu still shows the 2.
  game.type("2" + kEnter);
  ASSERT_TRUE(game.wait_for_input(32, kAboutPrompt, 32, 44)) << game.screen();
  EXPECT_EQ(game.line(1), "                 ABOUT");
  EXPECT_EQ(game.cursor_line(), 32);
  EXPECT_EQ(game.cursor_column(), 44);
  game.type(kEnter);
  ASSERT_TRUE(
      game.wait_for_input(18, "                   Selection: 2", 18, 31))
      << game.screen();

  // New game; 4 is refused while locked, an F1 key and a letter are ignored.
  game.type(kBackspace + "1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kLocked, 20, 31)) << game.screen();
  game.type("4" + kEnter + kF1 + "x");
  ASSERT_TRUE(
      game.wait_for_input(20, "                   Selection: 4", 20, 31));
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13)) << game.screen();
  EXPECT_EQ(game.line(3), "CURRENT EPISODE: 1");
  EXPECT_EQ(game.line(7),
            std::string(18, ' ') + "A door with a cake painted on it.");
  EXPECT_EQ(game.line(23), "   Open the door");
  EXPECT_EQ(game.line(27), "   Eat the door");
  EXPECT_EQ(game.line(31), "");
  EXPECT_EQ(game.line(40), " Selection:");
  EXPECT_EQ(game.cursor_line(), 40);
  EXPECT_EQ(game.cursor_column(), 13);

  // 3 names an empty slot: the page is shown again, without a trace.
  game.type("3" + kEnter + kBackspace + "1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13)) << game.screen();
  game.type("1" + kEnter);  // 999 from a page without GAME OVER: won
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  EXPECT_EQ(game.line(3),
            "        #############################################");

  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kUnlocked, 20, 31)) << game.screen();
  game.type("4" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 401", 40, 13)) << game.screen();
  EXPECT_EQ(game.line(23), "   Hooray");
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("3" + kEnter);
  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(game.errors(), "");
  expect_terminal_given_back(game);

  const Lines episode_start = {"setting start info", "Running story",
                               "Reading story page"};
  const Lines won = {"Episode won! Unlock!"};
  EXPECT_EQ(split_lines(game.trace()),
            concat({episode_start, page_trace(2), page_trace(1), won,  // 1
                    episode_start, page_trace(1), won}));              // 4
}

TEST(WholeGame, WithoutADataFolderTheMenusWorkAndAnEpisodeStops) {
  TempDir empty;  // no data/ at all
  PtyGame game({.directory = empty.path()});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31));
  game.type("2" + kEnter);
  ASSERT_TRUE(game.wait_for_input(32, kAboutPrompt, 32, 44));
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31));
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kLocked, 20, 31));
  game.type("2" + kEnter);
  EXPECT_EQ(game.wait_exit(), 1);
  // The report names the file, then where the game looked for a story:
  // ./data, then the installed story beside the game (none in a build).
  EXPECT_EQ(game.errors().rfind("kep: ./data/story-start.dat: cannot open: No "
                                "such file or directory (no story found: "
                                "looked in ./data and in /",
                                0),
            0u)
      << game.errors();
  EXPECT_TRUE(game.errors().ends_with("/share/games/kep/data)\n"))
      << game.errors();
  EXPECT_EQ(split_lines(game.errors()).size(), 1u) << game.errors();
  EXPECT_EQ(game.trace(), "");
  expect_terminal_given_back(game);
}

TEST(Terminal, WithoutAUsableTerminalNothingIsDrawn) {
  struct Case {
    GameOptions options;
    std::string report;
  };
  for (const Case& c :
       {Case{{.directory = kTiny, .term = "dumb"},
             "kep: the terminal type \"dumb\" cannot move the cursor\n"},
        Case{{.directory = kTiny, .term = "no-such-terminal"},
             "kep: unknown terminal type \"no-such-terminal\" (set TERM)\n"},
        // No controlling terminal, and neither standard input (/dev/null)
        // nor standard output (a pipe) is a terminal.
        Case{{.directory = kTiny,
        .detach = true,
        .command = {"sh", "-c", "exec \"$0\" </dev/null", KEP_BINARY}},
             "kep: cannot open the terminal /dev/tty: No such device or "
             "address\n"}}) {
    PtyGame game(c.options);
    EXPECT_EQ(game.wait_exit(), 1) << c.report;
    EXPECT_EQ(game.errors(), c.report);
    EXPECT_EQ(game.screen(), std::string(40, '\n'));
    EXPECT_FALSE(game.alternate_screen());
  }
}

// Without a controlling terminal (su -c, setsid) the game plays on the
// terminal its standard input or output is, silently. Standard output is
// that terminal too, or a pipe that takes the trace. Ctrl-C and
// Ctrl-backslash, which the terminal no longer turns into signals for the
// game, still end it; Ctrl-Z, with no job control to resume it, is a key
// that is asked again about.
TEST(Terminal, WithoutAControllingTerminalTheStandardTerminalIsPlayed) {
  struct Case {
    bool output_to_terminal;
    std::string end_key;
    int status;
  };
  for (const Case& c : {Case{true, "3" + kEnter, 0}, Case{false, "\x03", 130},
                        Case{true, "\x1c", 128 + SIGQUIT}}) {
    SCOPED_TRACE(c.status);
    PtyGame game({.directory = kTiny,
                  .detach = true,
                  .output_to_terminal = c.output_to_terminal});
    ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
    game.type(kEnter);
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
    game.type("1" + kEnter);
    ASSERT_TRUE(game.wait_for_input(18, kLocked, 20, 31)) << game.screen();
    game.type("1" + kEnter);
    ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13))
        << game.screen();
    game.type("\x1a" + kBackspace + "1" + kEnter);  // Ctrl-Z: nothing
    ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13))
        << game.screen();
    EXPECT_EQ(game.line(7),
              std::string(18, ' ') + "You found the cake. Well done!");
    game.type("1" + kEnter);  // the end: won
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
    game.type(c.end_key);
    EXPECT_EQ(game.wait_exit(), c.status);
    expect_terminal_given_back(game);
    if (!c.output_to_terminal) {
      EXPECT_EQ(game.errors(), "kep: stopped by SIGINT\n");
      EXPECT_EQ(count_lines(game.trace(), "Displaying story page"), 2);
    }
  }
}

// Another user's terminal (su - player -c kep): the game may not open it
// by name, only use the descriptors it was given. Run as nobody where the
// tests run as root; elsewhere the terminal is the tester's own.
TEST(Terminal, WithoutAControllingTerminalAnotherUsersTerminalIsPlayed) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to start the game as nobody";
  TempDir empty;  // a folder nobody may enter
  ASSERT_EQ(chmod(empty.path().c_str(), 0755), 0);
  PtyGame game({.directory = empty.path(),
                .detach = true,
                .command = {"setpriv", "--reuid=65534", "--regid=65534",
                            "--clear-groups", KEP_BINARY}});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1))
      << game.screen() << game.errors();
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("3" + kEnter);
  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(game.errors(), "");
  expect_terminal_given_back(game);
}

TEST(Terminal, SignalsEndTheRunAndGiveTheTerminalBack) {
  struct Case {
    int signal_number;
    std::string report;
  };
  for (const Case& c :
       {Case{SIGINT, "kep: stopped by SIGINT\n"},
        Case{SIGTERM, "kep: stopped by SIGTERM\n"},
        Case{SIGQUIT, "kep: stopped by SIGQUIT\n"},
        Case{SIGHUP, "kep: stopped by SIGHUP: the terminal hung up\n"}}) {
    PtyGame game({.directory = kTiny});
    ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
    game.type(kEnter);
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31));
    if (c.signal_number == SIGINT) {
      game.type("\x03");  // Ctrl-C: the terminal raises it
    } else if (c.signal_number == SIGQUIT) {
      game.type("\x1c");  // Ctrl-backslash
    } else {
      kill(game.pid(), c.signal_number);
    }
    EXPECT_EQ(game.wait_exit(), 128 + c.signal_number) << c.report;
    EXPECT_EQ(game.errors(), c.report);
    expect_terminal_given_back(game);
  }
}

TEST(Terminal, AClosedTerminalEndsTheRunWithoutSpinning) {
  const std::string hung_up = "kep: stopped by SIGHUP: the terminal hung up\n";
  const std::string gone = "kep: end of input: the terminal is gone\n";
  // The closing terminal sends SIGHUP and fails the reads; whichever the
  // game sees first ends the run. With SIGHUP ignored only the reads do.
  for (bool ignore_sighup : {false, true}) {
    PtyGame game({.directory = kTiny, .ignore_sighup = ignore_sighup});
    ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
    game.close_terminal();
    const int status = game.wait_exit();
    EXPECT_FALSE(game.running());
    if (ignore_sighup || status == 1) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(game.errors(), gone);
    } else {
      EXPECT_EQ(status, 129);
      EXPECT_EQ(game.errors(), hung_up);
    }
  }
}

TEST(Terminal, ControlBytesInAPageTextShowAsQuestionMarks) {
  PtyGame game({.directory = kTiny});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1));
  game.type(kEnter + "1" + kEnter + "2" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 201", 40, 13)) << game.screen();
  // ESC, BEL and the two bytes of a UTF-8 letter: one "?" each; the
  // escape sequence did not clear the screen.
  EXPECT_EQ(game.line(7),
            std::string(18, ' ') + "Beware ?[2J of the? escape ??");
  // The start record field holds the start file's last record.
  EXPECT_EQ(game.line(1), "STORY START RECORD ID: 401");
  EXPECT_EQ(game.line(23), "   Leave");
}

TEST(Terminal, KeyBurstCtrlDAndAResizeStormLeaveThePagePlayable) {
  PtyGame game({.directory = kTiny});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type(kEnter + "1" + kEnter + "1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13)) << game.screen();

  // A thousand bytes of everything a keyboard can send but Enter and the
  // keys the terminal itself acts on (Ctrl-C, Ctrl-Z, Ctrl-\ raise
  // signals; Ctrl-S and Ctrl-Q pause and resume output).
  std::string burst;
  unsigned seed = 12345;
  while (burst.size() < 1000) {
    seed = seed * 1103515245u + 12345u;
    char b = static_cast<char>((seed >> 16) & 0xff);
    if (std::string("\r\n\x03\x1a\x1c\x13\x11").find(b) != std::string::npos)
      continue;
    burst += b;
  }
  burst += "\x04";  // Ctrl-D last: it is no end of input in a full screen
  game.type(burst);
  for (int i = 0; i < 40; ++i) game.resize(i % 2 ? 24 : 40, i % 3 ? 80 : 100);
  game.resize(40, 80);
  game.type(kBackspace);
  ASSERT_TRUE(game.wait_for_input(40, " Selection:", 40, 13)) << game.screen();
  EXPECT_EQ(game.line(5), "STORY ID: 101");
  EXPECT_EQ(game.line(23), "   Open the door");

  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13)) << game.screen();
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("3" + kEnter);
  EXPECT_EQ(game.wait_exit(), 0);
  expect_terminal_given_back(game);
}

// The marks a screen taller than the terminal shows on its first and last
// lines.
const std::string kMoreAbove = "-- more above: Up, PgUp --";
const std::string kMoreBelow = "-- more below: Down, PgDn --";

TEST(SmallTerminal, At80x24PagesFitWholeAndAboutScrollsFromItsTop) {
  PtyGame game({.directory = kTiny, .lines = 24, .columns = 80});
  // The title folds its blank rows: the whole banner and the line that says
  // what to do at once; folded, its input cell shows no cursor.
  ASSERT_TRUE(game.wait_for_line(19, kPressEnter)) << game.screen();
  EXPECT_FALSE(game.cursor_visible());
  EXPECT_EQ(game.line(1), "                    Brolt Enterprises");
  EXPECT_EQ(game.line(11), "");
  EXPECT_EQ(game.line(12), "                 D    R    A    V    O");
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();

  // About opens at its top, the mark below; PgDn shows its end.
  game.type("2" + kEnter);
  ASSERT_TRUE(game.wait_for([&] {
    return game.line(24) == kMoreBelow && !game.cursor_visible();
  })) << game.screen();
  EXPECT_EQ(game.line(1), "                 ABOUT");
  game.type(kPageDown);
  ASSERT_TRUE(game.wait_for_input(24, kAboutPrompt, 24, 44)) << game.screen();
  EXPECT_EQ(game.line(1), kMoreAbove);
  game.type(kUp);
  ASSERT_TRUE(game.wait_for([&] {
    return game.line(24) == kMoreBelow && !game.cursor_visible();
  })) << game.screen();
  // Typing brings the input cell back; a resize keeps it in view.
  game.type("x");
  ASSERT_TRUE(game.wait_for_input(24, kAboutPrompt + "x", 24, 44))
      << game.screen();
  game.resize(12, 40);
  ASSERT_TRUE(game.wait_for_input(12, kAboutPrompt.substr(4) + "x", 12, 40))
      << game.screen();
  game.resize(24, 80);
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();

  // A page: the six header lines, its text, its choices and the input cell.
  game.type("1" + kEnter + "1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(23, " Selection:", 23, 13)) << game.screen();
  EXPECT_EQ(game.line(1), "STORY START RECORD ID: 401");
  EXPECT_EQ(game.line(6), "STORY TEXT ID: 101");
  EXPECT_EQ(game.line(7),
            std::string(18, ' ') + "A door with a cake painted on it.");
  EXPECT_EQ(game.line(13), "   Open the door");
  EXPECT_EQ(game.line(17), "   Eat the door");
  EXPECT_EQ(game.line(24), "");
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 23, 13)) << game.screen();
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("3" + kEnter);
  EXPECT_EQ(game.wait_exit(), 0);
  expect_terminal_given_back(game);
}

// At 60 columns a page's lines that ended early for want of room read on as
// prose, a name written with a space no row breaks at included ("Mrs.
// Thimble"), and break again at spaces; no word is cut.
TEST(SmallTerminal, At60x20TheShippedPagesReadAsProse) {
  struct Case {
    std::string episode;
    Lines want;  // lines 7-10
  };
  const std::string indent(18, ' ');
  for (const Case& c : {
           Case{"1",
                {indent + "It is Saturday morning at Pimpernel's Joke",
                 "Emporium, the only joke shop in Little Snickering, and for"}},
           Case{"2",
                {indent + "Welcome to Snailspeed Parcels, where the",
                 "motto is WE GET THERE IN THE END. It is your first day as a",
                 "driver, and the manager, Mrs. Thimble, hands you your very",
                 "first parcel as if it were a crown."}},
       }) {
    PtyGame game({.directory = KEP_SOURCE_DIR, .lines = 20, .columns = 60});
    ASSERT_TRUE(game.wait_for_line(17, kPressEnter)) << game.screen();
    game.type(kEnter + "1" + kEnter + c.episode + kEnter);
    ASSERT_TRUE(game.wait_for_input(20, " Selection:", 20, 13))
        << game.screen();
    EXPECT_EQ(game.line(1), "STORY START RECORD ID: 400");
    for (std::size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(game.line(7 + static_cast<int>(i)), c.want[i]) << game.screen();
    game.type("\x03");
    EXPECT_EQ(game.wait_exit(), 130);
    expect_terminal_given_back(game);
  }
}

// At 40x12 the title and the menus open with their entries and the input
// cell in view under the banner, cut at the edge; a page opens at its top.
TEST(SmallTerminal, At40x12EveryScreenStaysPlayable) {
  const std::string selection = "                   Selection:";
  // xterm-color: a terminal without REP. The emulator (libvterm 0.1.4) puts
  // a character written after a REP that ends one column short of the edge
  // on the next line, and the cut banner fills its rows to the edge.
  PtyGame game(
      {.directory = kTiny, .lines = 12, .columns = 40, .term = "xterm-color"});
  // The line that says what to do gives up some of its indentation to fit.
  ASSERT_TRUE(game.wait_for_line(11, kPressEnter.substr(3))) << game.screen();
  EXPECT_EQ(game.line(1), kMoreAbove);
  EXPECT_EQ(game.line(7), std::string(40, '#'));  // the banner's last line
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(12, selection, 12, 31)) << game.screen();
  EXPECT_EQ(game.line(1), kMoreAbove);
  EXPECT_EQ(game.line(7), "########################################");
  EXPECT_EQ(game.line(8), "                 D    R    A    V    O");
  EXPECT_EQ(game.line(9), "                      1) NEW GAME");
  EXPECT_EQ(game.line(11), kQuit);
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(11, kLocked, 12, 31)) << game.screen();
  EXPECT_EQ(game.line(7), "                   SELECT AN EPISODE");
  EXPECT_EQ(game.line(12), selection);
  game.type("1" + kEnter);
  // A short page fits at 40x12 with one blank row between its blocks.
  ASSERT_TRUE(game.wait_for_input(12, " Selection:", 12, 13)) << game.screen();
  EXPECT_EQ(game.line(1), "STORY START RECORD ID: 401");
  EXPECT_EQ(game.line(7), std::string(18, ' ') + "A door with a cake");
  EXPECT_EQ(game.line(8), "painted on it.");
  EXPECT_EQ(game.line(9), "");
  EXPECT_EQ(game.line(10), "   Open the door");
  game.type("2" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 103", 12, 13)) << game.screen();
  game.type("1" + kEnter);
  // Back on the main menu, the digit last typed still in its field.
  ASSERT_TRUE(game.wait_for_input(12, selection + " 1", 12, 31))
      << game.screen();
  game.type("3" + kEnter);
  EXPECT_EQ(game.wait_exit(), 0);
  expect_terminal_given_back(game);
}

}  // namespace
}  // namespace kep::e2e
