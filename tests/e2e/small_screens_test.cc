// The game's small screens as a player sees them at 40 to 60 columns, and
// the seams around a run: the help option, the trace's own errors and the
// title's field.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "pty_game.h"
#include "testing/story_fixture.h"
#include "testing/temp_dir.h"

namespace kep::e2e {
namespace {

const std::string kTiny = std::string(KEP_E2E_FIXTURES) + "/tiny";
const std::string kQuit = "                      3) QUIT";
const std::string kSelection = "                   Selection:";

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// About is laid out in lines up to 58 wide. Narrower, a paragraph whose
// lines do not fit reads on as prose; one that fits keeps its lines.
TEST(SmallScreens, AboutReadsAsProseBelowItsWidth) {
  struct Case {
    int columns;
    std::vector<std::pair<int, std::string>> want;  // line, text
    int prompt_line;
  };
  const std::string prompt = "Press enter to return to the main menu.";
  for (const Case& c : {
           Case{40,
                {{3, "   Kep was born on a wet Tuesday"},
                 {4, "afternoon, when the office coffee"},
                 {21, ""},
                 {22, "  Every page of every episode was"},
                 {23, "written by a real person who really"},
                 {39, "stay put."}},
                42},
           Case{50,
                {{3, "   Kep was born on a wet Tuesday afternoon,"},
                 {4, "when the office coffee machine broke down, and the"},
                 {18, "  Every page of every episode was written by a"},
                 {19, "real person who really should have been doing"},
                 {32, "put."}},
                35},
       }) {
    SCOPED_TRACE(c.columns);
    PtyGame game({.directory = kTiny, .lines = 60, .columns = c.columns});
    ASSERT_TRUE(
        game.wait_for_line(19, kPressEnter.substr(c.columns - 40 ? 0 : 3)))
        << game.screen();
    game.type("\r");
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
    game.type("2\r");
    const int indent = c.columns == 40 ? 0 : 4;
    ASSERT_TRUE(game.wait_for_input(
        c.prompt_line,
        std::string(static_cast<std::size_t>(indent), ' ') + prompt,
        c.prompt_line, indent + 40))
        << game.screen();
    for (const auto& [line, text] : c.want)
      EXPECT_EQ(game.line(line), text) << game.screen();
    game.type("\r");
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
    game.type("3\r");
    EXPECT_EQ(game.wait_exit(), 0);
    expect_terminal_given_back(game);
  }
}

// A choice or a list entry too wide for the terminal goes on under its
// text, after its mark, not at column 1.
TEST(SmallScreens, WrappedChoicesAndListEntriesHangUnderTheirText) {
  TempDir dir;
  const std::string text =
      padded("A sign says:", 62) +
      padded("  1. Do not chase the jokes. Jokes love being chased about.",
             80) +
      "  2. Put the kettle on.";
  write_story(
      dir,
      {.start = {{"1101"}},
       .index = {{"1101"}},
       .text = {{"1101" + text}},
       .choice = {{choice_line("1101", "999", '1',
                               "1) Search the stockroom for something useful."),
                   choice_line("1101", "999", '2',
                               "2) Ring Mrs. Pimpernel and ask what is in "
                               "the crate before it hums.")}}});
  struct Case {
    int columns;
    std::vector<std::string> want;  // from line 7 on, blank lines left out
  };
  for (const Case& c : {
           Case{40,
                {"                  A sign says:",
                 "  1. Do not chase the jokes. Jokes love",
                 "     being chased about.", "  2. Put the kettle on.",
                 "   1) Search the stockroom for something", "      useful.",
                 "   2) Ring Mrs. Pimpernel and ask what",
                 "      is in the crate before it hums.", " Selection:"}},
           Case{50,
                {"                  A sign says:",
                 "  1. Do not chase the jokes. Jokes love being",
                 "     chased about.", "  2. Put the kettle on.",
                 "   1) Search the stockroom for something useful.",
                 "   2) Ring Mrs. Pimpernel and ask what is in the",
                 "      crate before it hums.", " Selection:"}},
       }) {
    SCOPED_TRACE(c.columns);
    PtyGame game({.directory = dir.path(), .lines = 30, .columns = c.columns});
    ASSERT_TRUE(game.wait_for([&] {
      return game.screen().find("PRESS ENTER KEY") != std::string::npos;
    })) << game.screen();
    game.type("\r1\r1\r");
    ASSERT_TRUE(game.wait_for([&] {
      return game.line(6) == "STORY TEXT ID: 101" && game.cursor_column() == 13;
    })) << game.screen();
    std::vector<std::string> shown;
    for (int line = 7; line <= 30; ++line)
      if (!game.line(line).empty()) shown.push_back(game.line(line));
    EXPECT_EQ(shown, c.want) << game.screen();
    game.type("\x03");
    EXPECT_EQ(game.wait_exit(), 130);
    expect_terminal_given_back(game);
  }
}

// After a win at 40 columns the episode entries stay aligned, though the
// line of episode 4 must give up two columns of indentation to fit.
TEST(SmallScreens, EpisodeEntriesStayAlignedAfterAWinAt40Columns) {
  PtyGame game(
      {.directory = kTiny, .lines = 12, .columns = 40, .term = "xterm-color"});
  ASSERT_TRUE(game.wait_for_line(11, kPressEnter.substr(3))) << game.screen();
  game.type("\r");
  ASSERT_TRUE(game.wait_for_input(12, kSelection, 12, 31)) << game.screen();
  game.type("1\r");
  ASSERT_TRUE(game.wait_for_input(
      11, "                  4) Topsyturvy (LOCKED)", 12, 31))
      << game.screen();
  EXPECT_EQ(game.line(8), "                  1) Odd Jests");
  game.type("1\r");  // "A door with a cake painted on it."
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 12, 13)) << game.screen();
  game.type("1\r");  // "You found the cake. Well done!"
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 12, 13)) << game.screen();
  game.type("1\r");
  ASSERT_TRUE(game.wait_for_input(12, kSelection + " 1", 12, 31))
      << game.screen();
  game.type("1\r");
  ASSERT_TRUE(game.wait_for_input(
      11, "                4) Topsyturvy (UNLOCKED)", 12, 31))
      << game.screen();
  EXPECT_EQ(game.line(7), "                 SELECT AN EPISODE");
  EXPECT_EQ(game.line(8), "                1) Odd Jests");
  EXPECT_EQ(game.line(9), "                2) The Lost Parcel");
  EXPECT_EQ(game.line(10), "                3) Brain Fog Blues");
  game.type("\x03");
  EXPECT_EQ(game.wait_exit(), 130);
  expect_terminal_given_back(game);
}

// On a title folded for a small terminal a typed key fills the field but
// shows nowhere, and no cursor marks a field; laid out whole (80x40) the key
// shows in its cell at line 31, column 1.
TEST(SmallScreens, KeysTypedOnAFoldedTitleShowNowhere) {
  struct Case {
    int lines, columns;
    int prompt_line;  // where the title's prompt stands at that size
    int next_lines;   // a smaller size the title is then resized to
    int next_prompt_line;
    int next_input_line;
  };
  for (const Case& c :
       {Case{24, 80, 19, 20, 17, 19}, Case{20, 60, 17, 16, 14, 16},
        Case{12, 40, 11, 11, 10, 11}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.lines));
    const std::string prompt =
        c.columns == 40 ? kPressEnter.substr(3) : kPressEnter;
    PtyGame game({.directory = kTiny,
                  .lines = c.lines,
                  .columns = c.columns,
                  .term = "xterm-color"});
    ASSERT_TRUE(game.wait_for_line(c.prompt_line, prompt)) << game.screen();
    const unsigned long long before = game.bytes_read();
    game.type("abc");
    ASSERT_TRUE(game.wait_for([&] { return game.bytes_read() >= before + 3; }))
        << "the game never read the keys";
    // The keys were taken before the resize is: the title drawn anew at the
    // next size shows what became of them.
    game.resize(c.next_lines, c.columns);
    ASSERT_TRUE(game.wait_for_line(c.next_prompt_line, prompt))
        << game.screen();
    EXPECT_EQ(game.line(c.next_input_line), "") << game.screen();
    // No cursor marks the cell (xterm-color cannot hide it: it rests
    // where the drawing ended).
    EXPECT_FALSE(game.cursor_visible() &&
                 game.cursor_line() == c.next_input_line &&
                 game.cursor_column() == 1);
    game.resize(40, 80);
    ASSERT_TRUE(game.wait_for_input(31, "c", 31, 1)) << game.screen();
    EXPECT_TRUE(game.cursor_visible());
    game.type("\r");
    ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
    game.type("3\r");
    EXPECT_EQ(game.wait_exit(), 0);
    expect_terminal_given_back(game);
  }
}

// -h is --help: the help on standard output, nothing drawn.
TEST(SmallScreens, DashHIsHelp) {
  PtyGame game({.directory = kTiny, .command = {KEP_BINARY, "-h"}});
  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(game.trace().rfind("Usage: kep [DIR]\n", 0), 0u) << game.trace();
  EXPECT_NE(game.trace().find("  -h, --help  show this help and exit\n"),
            std::string::npos);
  EXPECT_EQ(game.errors(), "");
  EXPECT_EQ(game.screen(), std::string(40, '\n'));
  EXPECT_FALSE(game.alternate_screen());
}

// With standard output closed every trace command fails; its shell's
// complaint ("echo: I/O error") stays off the screen, whose standard error
// the terminal is, and only the exit status tells.
TEST(SmallScreens, TheTracesOwnErrorsStayOffTheScreen) {
  WrittenStory story(400);
  PtyGame game({.directory = story.path,
                .command = {"sh", "-c", "exec \"$0\" >&-", KEP_BINARY},
                .output_to_terminal = true});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type("\r1\r1\r");
  // Every screen while the page loads, until it shows.
  bool complained = false;
  ASSERT_TRUE(game.wait_for(
      [&] {
        complained =
            complained || game.screen().find("I/O error") != std::string::npos;
        return game.line(5) == "STORY ID: 101" && game.cursor_line() == 40;
      },
      20))
      << game.screen();
  EXPECT_FALSE(complained);
  EXPECT_EQ(game.screen().find("error"), std::string::npos) << game.screen();
  game.type("2\r");
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13)) << game.screen();
  game.type("2\r");
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("3\r");
  EXPECT_EQ(game.wait_exit(), 1);  // the status of the last trace command
  expect_terminal_given_back(game);
}

}  // namespace
}  // namespace kep::e2e
