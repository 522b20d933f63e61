// Screens on terminals of other sizes: wrapping, folding, the window and its
// marks, on small grids and on the seven screens; every page of the shipped
// episodes at 80x24.
#include "screen/view.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "screen/screen_definitions.h"
#include "state/copy_rules.h"

namespace kep {
namespace {

using Rows = std::vector<std::string>;

// A grid holding `lines` from line 1 on.
Grid grid_of(const Rows& lines) {
  Grid grid;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    grid.reach(line);
    for (std::size_t c = 0; c < lines[i].size(); ++c)
      grid.put(line, static_cast<int>(c) + 1, lines[i][c]);
  }
  return grid;
}

// The rows of a view as text.
Rows rows_of(const Grid& grid, const View& view) {
  Rows rows;
  for (int n = 1; n <= view.rows(); ++n) rows.push_back(view.text(grid, n));
  return rows;
}

// A frame's lines without their trailing spaces.
Rows trimmed(const Frame& frame) {
  Rows rows;
  for (std::string row : frame.rows)
    rows.push_back(row.erase(row.find_last_not_of(' ') + 1));
  return rows;
}

TEST(View, WrapsALineAtTheLastSpaceThatFits) {
  struct Case {
    std::string line;
    int width;
    Rows want;
  };
  const std::vector<Case> cases = {
      {"the quick brown fox", 80, {"the quick brown fox"}},
      {"the quick brown fox", 19, {"the quick brown fox"}},
      {"the quick brown fox", 10, {"the quick", "brown fox"}},
      {"the quick brown fox",
       9,
       {"the quick", "brown fox"}},  // break on a space
      {"abcde fghij", 5, {"abcde", "fghij"}},
      {"ab   cd   ", 3, {"ab", "cd"}},            // spaces at a break go
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},  // no space: cut at the width
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"   ab cd ef", 6, {"   ab", "cd ef"}},  // indentation stays
      {"   ab cd", 6, {" ab cd"}},             // unless the line fits with less
      {"          word here",
       6,
       {"word", "here"}},  // unless the word won't fit
      {"", 10, {""}},
  };
  for (const Case& c : cases) {
    const Grid grid = grid_of({c.line});
    const View view(grid, {}, {24, c.width});
    EXPECT_EQ(rows_of(grid, view), c.want) << c.line << " at " << c.width;
  }
}

TEST(View, TheInputCellIsTextThatNoBreakDrops) {
  // "Sel: " with the empty input cell at column 6.
  const Grid grid = grid_of({"Sel: "});
  struct Case {
    int width;
    Rows want;
    Cell input;
  };
  for (const Case& c :
       {Case{80, {"Sel:  "}, {1, 6}}, Case{6, {"Sel:  "}, {1, 6}},
        Case{5, {"Sel:", " "}, {2, 1}}, Case{2, {"Se", "l:", " "}, {3, 1}}}) {
    const View view(grid, {1, 6}, {24, c.width});
    EXPECT_EQ(rows_of(grid, view), c.want) << c.width;
    EXPECT_EQ(view.input(), c.input) << c.width;
  }
  // An empty input cell on a line of its own keeps its row.
  const Grid title = grid_of({"PRESS ENTER", "", "", ""});
  const View view(title, {4, 1}, {2, 80});
  EXPECT_EQ(rows_of(title, view), (Rows{"PRESS ENTER", " "}));
  EXPECT_EQ(view.input(), (Cell{2, 1}));
}

TEST(View, FoldsBlankRowsOnlyAsFarAsTheTerminalNeeds) {
  // Blocks A..E with gaps of 3, 1, 1, 5 rows; blanks above and below.
  const Rows lines = {"",  "A", "", "", "", "B1", "B2", "", "C", "",
                      "D", "",  "", "", "", "",   "E",  "", ""};
  struct Case {
    int lines;
    Rows want;
  };
  const std::vector<Case> cases = {
      // Tall enough: the grid as it is.
      {19, lines},
      // Edges go, then each gap is capped at the tallest height that fits.
      {17,
       {"A", "", "", "", "B1", "B2", "", "C", "", "D", "", "", "", "", "",
        "E"}},
      {14, {"A", "", "", "", "B1", "B2", "", "C", "", "D", "", "", "", "E"}},
      {13, {"A", "", "", "B1", "B2", "", "C", "", "D", "", "", "E"}},
      {10, {"A", "", "B1", "B2", "", "C", "", "D", "", "E"}},
      // Not one row for each gap: the 1-row gaps repeat and go first, then
      // the narrower of the two that stand out.
      {8, {"A", "", "B1", "B2", "C", "D", "", "E"}},
      {7, {"A", "B1", "B2", "C", "D", "", "E"}},
      {6, {"A", "B1", "B2", "C", "D", "E"}},
      {3, {"A", "B1", "B2", "C", "D", "E"}},  // scrolled, not folded further
  };
  const Grid grid = grid_of(lines);
  for (const Case& c : cases) {
    const View view(grid, {}, {c.lines, 80});
    EXPECT_EQ(rows_of(grid, view), c.want) << c.lines << " lines";
  }
}

TEST(View, WindowMarksAndScrollPositions) {
  // 10 rows on 5 lines: the top position shows rows 1-4 and the mark below;
  // a middle one the two marks and 3 rows; the last the mark above and 4.
  struct Case {
    int top;
    Window want;
  };
  for (Case c : {Case{1, {1, 4, false, true}}, Case{2, {1, 4, false, true}},
                 Case{3, {3, 5, true, true}}, Case{6, {6, 8, true, true}},
                 Case{7, {7, 10, true, false}}, Case{99, {7, 10, true, false}},
                 Case{-5, {1, 4, false, true}}}) {
    Window w = window_at(10, 5, c.top);
    EXPECT_EQ(std::tie(w.first, w.last, w.above, w.below),
              std::tie(c.want.first, c.want.last, c.want.above, c.want.below))
        << "top " << c.top;
  }
  // One row down from the top shows a new row: the mark above costs one.
  EXPECT_EQ(scroll_by(10, 5, 1, 1), 3);
  EXPECT_EQ(scroll_by(10, 5, 3, -1), 1);
  EXPECT_EQ(scroll_by(10, 5, 3, page_rows(5)), 5);
  EXPECT_EQ(scroll_by(10, 5, 5, 100), 7);
  // Fits, or too few lines for marks: a plain window.
  EXPECT_EQ(window_at(4, 5, 3).last, 4);
  EXPECT_EQ(scroll_by(10, 2, 1, 1), 2);
  EXPECT_EQ(window_at(10, 2, 99).first, 9);
  // Reveal: the nearest position that shows the row.
  struct Reveal {
    int top, row, want;
  };
  for (Reveal r :
       {Reveal{1, 4, 1}, Reveal{1, 5, 3}, Reveal{1, 10, 7}, Reveal{7, 8, 7},
        Reveal{7, 2, 1}, Reveal{7, 4, 4}, Reveal{3, 6, 4}})
    EXPECT_EQ(reveal(10, 5, r.top, r.row), r.want)
        << "top " << r.top << " row " << r.row;
}

TEST(View, FrameShowsTheMarksAndTheCursorOnlyInView) {
  Rows lines;
  for (char c = 'a'; c <= 'j'; ++c) lines.push_back(std::string(1, c));
  lines.back() = "j ";
  const Grid grid = grid_of(lines);
  const Cell input{10, 3};
  Frame top = show(grid, input, {5, 30}, 1);
  EXPECT_EQ(trimmed(top), (Rows{"a", "b", "c", "d", kMoreBelow}));
  EXPECT_EQ(top.cursor, (Cell{}));
  Frame end = show(grid, input, {5, 30}, 99);
  EXPECT_EQ(trimmed(end), (Rows{kMoreAbove, "g", "h", "i", "j"}));
  EXPECT_EQ(end.cursor, (Cell{5, 3}));
  // Marks are cut to a narrow terminal; every line is the terminal's width.
  Frame narrow = show(grid, input, {5, 8}, 4);
  EXPECT_EQ(trimmed(narrow), (Rows{"-- more", "d", "e", "f", "-- more"}));
  for (const std::string& row : narrow.rows) EXPECT_EQ(row.size(), 8u);
  // Any size, however small, gives a frame of that size.
  for (TerminalSize size : {TerminalSize{1, 1}, TerminalSize{0, 0},
                            TerminalSize{2, 3}, TerminalSize{-4, 7}}) {
    Frame f = show(grid, input, size, 3);
    EXPECT_EQ(f.rows.size(), static_cast<std::size_t>(std::max(1, size.lines)));
  }
}

// The seven screens, drawn as an accept draws them, with a page of full text
// and choices.
struct Screen {
  explicit Screen(ScreenId id) {
    GameState ws;
    std::string text;
    while (text.size() < 1000) text += "lorem ipsum dolor sit amet ";
    move_text(ws.ws_story_text.ws_story_text_body, text);
    for (int n = 1; n <= 4; ++n)
      move_text(ws.ws_story.slot(n).ws_choice_text,
                text.substr(static_cast<std::size_t>(n), 255));
    ScreenDefinition& screen = screens[id];
    screen.copy_in(ws);
    drawing = draw_screen(screen, grid);
  }
  ScreenDefinitions screens;
  Grid grid;
  Drawing drawing;
};

const ScreenId kScreens[] = {
    ScreenId::kTitleScreen,         ScreenId::kMainMenuScreen,
    ScreenId::kEpisodeScreenLocked, ScreenId::kEpisodeScreenUnlocked,
    ScreenId::kAboutScreen,         ScreenId::kStoryScreen};

TEST(View, EightyColumnsAndFortyLinesShowTheGridExactly) {
  for (ScreenId id : kScreens) {
    Screen s(id);
    for (TerminalSize size : {TerminalSize{40, 80}, TerminalSize{50, 132}}) {
      Frame frame = show(s.grid, s.drawing.input, size, 1);
      for (int line = 1; line <= size.lines; ++line)
        ASSERT_EQ(frame.rows[static_cast<std::size_t>(line - 1)].substr(0, 80),
                  s.grid.text(line))
            << screen_name(id) << " line " << line;
      EXPECT_EQ(frame.cursor, s.drawing.input) << screen_name(id);
    }
  }
}

// Whether a line has no letter and no digit: the banner's lines.
bool is_picture(const std::string& line) {
  for (char c : line)
    if (std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

TEST(View, NoCharacterOfAnyScreenIsOutOfReach) {
  // Scrolling from the top to the end shows every row; the rows hold every
  // character that is not a space, in order, and never more than the width.
  // Only the banner's picture is cut at the terminal's edge.
  for (ScreenId id : kScreens) {
    Screen s(id);
    for (TerminalSize size :
         {TerminalSize{24, 80}, TerminalSize{20, 60}, TerminalSize{12, 40},
          TerminalSize{5, 17}, TerminalSize{1, 1}}) {
      std::string all;
      for (int line = 1; line <= s.grid.extent(); ++line) {
        std::string text = s.grid.text(line);
        if (is_picture(text))
          text.resize(static_cast<std::size_t>(size.columns));
        for (char c : text)
          if (c != ' ') all += c;
      }
      const View view(s.grid, s.drawing.input, size);
      std::string seen;
      std::vector<bool> shown(static_cast<std::size_t>(view.rows()) + 1);
      for (int top = 1;;) {
        Window w = window_at(view.rows(), size.lines, top);
        for (int n = w.first; n <= w.last; ++n)
          shown[static_cast<std::size_t>(n)] = true;
        const int next = scroll_by(view.rows(), size.lines, top, 1);
        if (next == top) break;
        top = next;
      }
      for (int n = 1; n <= view.rows(); ++n) {
        EXPECT_TRUE(shown[static_cast<std::size_t>(n)])
            << screen_name(id) << " row " << n;
        EXPECT_LE(view.row(n).length, size.columns);
        for (char c : view.text(s.grid, n))
          if (c != ' ') seen += c;
      }
      EXPECT_EQ(seen, all) << screen_name(id) << " at " << size.columns;
      EXPECT_NE(view.input().line, 0) << screen_name(id);
    }
  }
}

TEST(View, AnyGridOnAnySizeKeepsEveryCharacterAndTheInputInReach) {
  // Grids of words, spaces, blank lines and lines that run on, with an input
  // cell anywhere, on terminals from 1x1 up.
  unsigned seed = 2026;
  auto next = [&](unsigned below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % below);
  };
  for (int trial = 0; trial < 3000; ++trial) {
    Grid grid;
    const int lines = 1 + next(kScreenLines);
    for (int line = 1; line <= lines; ++line) {
      grid.reach(line);
      if (next(3) == 0) continue;  // a blank line
      for (int column = 1 + next(20); column <= kScreenColumns; ++column)
        grid.put(line, column,
                 next(4) == 0 ? ' ' : static_cast<char>('a' + next(26)));
      grid.set_runs_on(line, next(2) == 0);
    }
    const Cell input = next(4) == 0
                           ? Cell{}
                           : Cell{1 + next(static_cast<unsigned>(lines)),
                                  1 + next(kScreenColumns)};
    const TerminalSize size{next(50), next(100)};
    const View view(grid, input, size);
    std::string all, seen;
    for (int line = 1; line <= lines; ++line)
      for (char c : grid.text(line))
        if (c != ' ') all += c;
    for (int n = 1; n <= view.rows(); ++n) {
      ASSERT_LE(view.row(n).length, std::max(1, size.columns));
      for (char c : view.text(grid, n))
        if (c != ' ') seen += c;
    }
    ASSERT_EQ(seen, all) << "trial " << trial;
    ASSERT_EQ(view.input().line != 0, input.line != 0) << "trial " << trial;
    // From any position, revealing the input cell shows it on the frame.
    const int top = reveal(view.rows(), size.lines, next(60) - 5,
                           std::max(1, view.input().line));
    const Frame frame = show(grid, view, size, top);
    ASSERT_EQ(frame.rows.size(),
              static_cast<std::size_t>(std::max(1, size.lines)));
    if (input.line != 0) {
      ASSERT_NE(frame.cursor.line, 0) << "trial " << trial;
      ASSERT_LE(frame.cursor.column, std::max(1, size.columns));
    }
  }
}

TEST(View, TitleAndMenusFitAt80x24AndAboutOpensAtItsTop) {
  struct Case {
    ScreenId screen;
    Rows want;  // the frame's first lines
    Cell cursor;
  };
  const std::string banner1(banner_lines()[0]);
  const std::vector<Case> cases = {
      {ScreenId::kTitleScreen,
       {"                    Brolt Enterprises", "", banner1},
       {24, 1}},
      {ScreenId::kMainMenuScreen,
       {"                    Brolt Enterprises", "", banner1},
       {18, 31}},
      {ScreenId::kAboutScreen,
       {"                 ABOUT", "                -------"},
       {}},
  };
  for (const Case& c : cases) {
    Screen s(c.screen);
    Frame frame = show(s.grid, s.drawing.input, {24, 80}, 1);
    Rows lines = trimmed(frame);
    EXPECT_EQ(Rows(lines.begin(),
                   lines.begin() + static_cast<std::ptrdiff_t>(c.want.size())),
              c.want)
        << screen_name(c.screen);
    EXPECT_EQ(frame.cursor, c.cursor) << screen_name(c.screen);
  }
  // The title: the whole banner, the line that says what to do, and the
  // input cell, with blank rows kept between them.
  Screen title(ScreenId::kTitleScreen);
  Rows lines = trimmed(show(title.grid, title.drawing.input, {24, 80}, 1));
  EXPECT_EQ(lines[9], std::string(banner_lines()[7]));
  EXPECT_EQ(lines[18], "          PRESS ENTER KEY TO GO TO THE MENU");
  // About: the mark below; scrolled to the end, the mark above and the
  // prompt with the input cell.
  Screen about(ScreenId::kAboutScreen);
  EXPECT_EQ(trimmed(show(about.grid, about.drawing.input, {24, 80}, 1))[23],
            kMoreBelow);
  Frame end = show(about.grid, about.drawing.input, {24, 80}, 99);
  EXPECT_EQ(trimmed(end)[0], kMoreAbove);
  EXPECT_EQ(trimmed(end)[23], "    Press enter to return to the main menu.");
  EXPECT_EQ(end.cursor, (Cell{24, 44}));
}

// The banner is a picture: on a terminal narrower than it each of its lines
// is cut at the edge, one row each, never broken into fragments.
TEST(View, TheBannerIsCutAtTheTerminalsEdge) {
  Screen title(ScreenId::kTitleScreen);
  const View view(title.grid, title.drawing.input, {100, 40});
  const Rows rows = rows_of(title.grid, view);
  ASSERT_EQ(rows.size(), 31u);  // one row a line
  for (std::size_t i = 0; i < banner_lines().size(); ++i) {
    std::string cut(banner_lines()[i].substr(0, 40));
    EXPECT_EQ(rows[2 + i], cut.erase(cut.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(rows[10], "");
}

// About's paragraphs are laid out in lines of given widths (up to 58). A
// paragraph that fits keeps its lines; one that does not reads on as prose
// and breaks again at the terminal's width, with no ragged half-lines.
TEST(View, AboutReadsAsProseWhereItsLinesDoNotFit) {
  Screen about(ScreenId::kAboutScreen);
  auto rows_at = [&](int width) {
    return rows_of(about.grid,
                   View(about.grid, about.drawing.input, {100, width}));
  };
  // At 60 columns every line fits: the lines as laid out.
  const Rows at60 = rows_at(60);
  for (int line = 1; line <= about.grid.extent(); ++line) {
    std::string want = about.grid.text(line);
    want.erase(want.find_last_not_of(' ') + 1);
    if (line == 32) want += ' ';  // the input cell
    EXPECT_EQ(at60[static_cast<std::size_t>(line - 1)], want) << line;
  }
  // At 50 the first paragraph (50 wide) keeps its lines, the others read on.
  const Rows at50 = rows_at(50);
  EXPECT_EQ(at50[3], std::string(about_lines()[1]));
  EXPECT_EQ(at50[17], "  Every page of every episode was written by a");
  EXPECT_EQ(at50[18], "real person who really should have been doing");
  // At 40 every paragraph reads on: each row but a paragraph's last is
  // filled as far as the next word allows, and the words are all there.
  const Rows at40 = rows_at(40);
  std::string words, shown;
  for (std::string_view line : about_lines()) {
    words += ' ';
    words += line;
  }
  for (std::size_t i = 2; i < at40.size(); ++i) {
    const std::string& row = at40[i];
    ASSERT_LE(row.size(), 40u);
    if (row.find("Press enter") != std::string::npos) break;
    if (!row.empty()) shown += ' ' + row;
    const bool last_of_paragraph = i + 1 >= at40.size() || at40[i + 1].empty();
    if (!row.empty() && !last_of_paragraph) {
      const std::string& next = at40[i + 1];
      const std::size_t first_word =
          next.find(' ', next.find_first_not_of(' '));
      EXPECT_GT(row.size() + 1 + std::min(first_word, next.size()), 40u)
          << "row " << i << " ends early: " << row;
    }
  }
  auto squeezed = [](std::string text) {
    std::string out;
    for (char c : text)
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
  };
  EXPECT_EQ(squeezed(shown), squeezed(words));
}

// The rows after the first of a list entry hang under its text, after the
// mark; other text, and a page whose text begins like a list entry right
// after the header, go on at column 1.
TEST(View, ListEntriesHangUnderTheirText) {
  struct Case {
    std::string line;
    Rows want;  // at 30 columns
  };
  const std::string words = "ask the parrot what is in the crate";
  for (const Case& c : {
           Case{"   4) " + words,
                {"   4) ask the parrot what is", "      in the crate"}},
           Case{"12. " + words,
                {"12. ask the parrot what is in", "    the crate"}},
           Case{"  - " + words,
                {"  - ask the parrot what is in", "    the crate"}},
           Case{"  a) " + words,
                {"  a) ask the parrot what is in", "     the crate"}},
           Case{"  Mr. " + words,
                {"  Mr. ask the parrot what is", "in the crate"}},
           Case{"1984. " + words,
                {"1984. ask the parrot what is", "in the crate"}},
           Case{std::string(18, ' ') + "1. " + words,
                {std::string(18, ' ') + "1. ask the",
                 "parrot what is in the crate"}},
       }) {
    Grid grid = grid_of({c.line});
    EXPECT_EQ(rows_of(grid, View(grid, {}, {100, 30})), c.want) << c.line;
  }
}

// Lines of their own that stand together (a heading and its entries) keep
// their alignment when one of them must give up indentation to fit.
TEST(View, EntriesStayAlignedWhenOneGivesUpIndentation) {
  Screen unlocked(ScreenId::kEpisodeScreenUnlocked);
  const Rows rows = rows_of(
      unlocked.grid, View(unlocked.grid, unlocked.drawing.input, {100, 40}));
  EXPECT_EQ(rows[13], "                 SELECT AN EPISODE");
  EXPECT_EQ(rows[14], "                1) Odd Jests");
  EXPECT_EQ(rows[17], "                4) Topsyturvy (UNLOCKED)");
  EXPECT_EQ(rows[19], "                   Selection:  ");  // apart: its own
  // Each gives up what the widest must (3), as far as its own indentation
  // goes; one too wide even at column 1 breaks, from column 1.
  Grid grid = grid_of({"   short", "     " + std::string(38, 'a'),
                       "  " + std::string(45, 'b')});
  EXPECT_EQ(rows_of(grid, View(grid, {}, {100, 40})),
            (Rows{"short", "  " + std::string(38, 'a'), std::string(40, 'b'),
                  std::string(5, 'b')}));
}

TEST(View, ANarrowPageReadsAsProse) {
  GameState ws;
  move_text(ws.ws_story_text.ws_story_text_body,
            "The troll on the bridge wants a riddle before you may cross.");
  move_text(ws.ws_story.slot(1).ws_choice_text,
            "1) Tell him the one about the goat who ate the whole library.");
  ScreenDefinitions screens;
  ScreenDefinition& story = screens[ScreenId::kStoryScreen];
  story.copy_in(ws);
  Grid grid;
  const Drawing drawing = draw_screen(story, grid);
  Frame frame = show(grid, drawing.input, {20, 40}, 1);
  EXPECT_EQ(trimmed(frame), (Rows{"STORY START RECORD ID: 000",
                                  "STORY START EPISODE RECORD ID: 0",
                                  "CURRENT EPISODE: 0",
                                  "CURRENT RECORD: 000",
                                  "STORY ID: 000",
                                  "STORY TEXT ID: 000",
                                  "                  The troll on the",
                                  "bridge wants a riddle before you may",
                                  "cross.",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "   1) Tell him the one about the goat",
                                  "      who ate the whole library.",
                                  "",
                                  "",
                                  "",
                                  "",
                                  " Selection:"}));
  EXPECT_EQ(frame.cursor, (Cell{20, 13}));
}

TEST(View, AFieldThatRanOnForWantOfRoomReadsAsOneText) {
  // Line 7 stops in column 77 because "immediately," did not fit; line 8
  // stops early on purpose. The choice's word runs over the margin.
  std::string text =
      "The troll on the bridge wants a riddle before you may cross";
  text.resize(62, ' ');
  std::string line8 = "immediately, or so he says.";
  line8.resize(80, ' ');
  text += line8 + "He is a troll of his word.";
  GameState ws;
  move_text(ws.ws_story_text.ws_story_text_body, text);
  move_text(ws.ws_story.slot(1).ws_choice_text,
            std::string(70, 'a') + " wonderful");
  ScreenDefinitions screens;
  ScreenDefinition& story = screens[ScreenId::kStoryScreen];
  story.copy_in(ws);
  Grid grid;
  draw_screen(story, grid);
  ASSERT_EQ(grid.text(23).substr(76), "nder");  // as the player sees it at 80

  auto text_rows = [&](int width) {
    const View view(grid, {}, {100, width});
    Rows rows = rows_of(grid, view);
    Rows shown;
    for (std::size_t i = 6; i < rows.size(); ++i)
      if (!rows[i].empty()) shown.push_back(rows[i]);
    return shown;
  };
  EXPECT_EQ(text_rows(40),
            (Rows{"                  The troll on the",
                  "bridge wants a riddle before you may",
                  "cross immediately, or so he says.",
                  "He is a troll of his word.", std::string(40, 'a'),
                  std::string(30, 'a') + " wonderful", " Selection:"}));
  // At 80 columns nothing joins: the grid's lines as they are.
  Rows at80 = text_rows(80);
  ASSERT_EQ(at80.size(), 6u);
  EXPECT_EQ(at80[0], "                  " + text.substr(0, 59));
  EXPECT_EQ(at80[3], "   " + std::string(70, 'a') + " wonder");
  EXPECT_EQ(at80[4], "ful");
}

// Lines of a field that ran on from one to the next, as a page lays them
// out at 80 columns, read on a narrow terminal: a line that ended early for
// want of room for the next word, or for the name that word begins, joins
// the next; one that ended early on purpose keeps its break, and so does one
// before a line that starts further in or out (a list after prose).
TEST(View, LinesThatEndedForWantOfRoomJoinAndOthersKeepTheirBreak) {
  struct Case {
    Rows lines;
    Rows want;  // at 60 columns
  };
  const std::string manager =
      std::string(18, ' ') +
      "It is your first day as a driver, and the manager,";
  const std::vector<Case> cases = {
      // Ended in column 68: "Mrs. Thimble," needed 13 more, "Mrs." only 4.
      {{manager, "Mrs. Thimble, hands you a parcel."},
       {std::string(18, ' ') + "It is your first day as a driver, and the",
        "manager, Mrs. Thimble, hands you a parcel."}},
      // Ended in column 62: the name would have fit; on purpose.
      {{manager.substr(6), "Mrs. Thimble, hands you a parcel."},
       {manager.substr(6, 53), "manager,",
        "Mrs. Thimble, hands you a parcel."}},
      // A list after prose that ended in column 78: the item keeps its row,
      // and an item that ran on for want of room reads on.
      {{std::string(70, 'x'), "something " + std::string(67, 'y') + " z",
        "   a dog biscuit;", "   3. " + std::string(70, 'w') + " it",
        "   go away."},
       {std::string(60, 'x'), std::string(10, 'x') + " something",
        std::string(60, 'y'), "yyyyyyy z", "   a dog biscuit;", "   3.",
        "      " + std::string(54, 'w'),
        "      " + std::string(16, 'w') + " it go away."}},
  };
  for (const Case& c : cases) {
    Grid grid = grid_of(c.lines);
    for (int line = 1; line < static_cast<int>(c.lines.size()); ++line)
      grid.set_runs_on(line, true);
    EXPECT_EQ(rows_of(grid, View(grid, {}, {100, 60})), c.want) << c.lines[0];
  }
}

// Every page of the shipped episodes at 80x24: the six header lines, all of
// the text, all of the choices and the input cell at once.
TEST(View, EveryShippedPageFitsAt80x24) {
  const std::string data = std::string(KEP_SOURCE_DIR) + "/data/";
  std::map<std::string, GameState> pages;  // by episode digit and story id
  std::ifstream texts(data + "story-text.dat");
  for (std::string line; std::getline(texts, line);) {
    GameState& ws = pages[line.substr(0, 4)];
    move_text(ws.ws_story_text.ws_story_text_body, line.substr(4));
  }
  std::ifstream choices(data + "story-choice.dat");
  for (std::string line; std::getline(choices, line);) {
    ASSERT_GE(line.size(), 8u) << line;
    const int slot = line[7] - '0';
    ASSERT_TRUE(slot >= 1 && slot <= 4) << line;
    move_text(pages[line.substr(0, 4)].ws_story.slot(slot).ws_choice_text,
              line.substr(8));
  }
  ASSERT_GE(pages.size(), 60u);
  for (auto& [key, ws] : pages) {
    ScreenDefinitions screens;
    ScreenDefinition& story = screens[ScreenId::kStoryScreen];
    story.copy_in(ws);
    Grid grid;
    const Drawing drawing = draw_screen(story, grid);
    const View view(grid, drawing.input, {24, 80});
    EXPECT_LE(view.rows(), 24) << "page " << key << " needs scrolling";
    const Frame frame = show(grid, view, {24, 80}, 1);
    EXPECT_EQ(frame.rows[0].substr(0, 22), "STORY START RECORD ID:");
    EXPECT_EQ(frame.cursor.column, 13) << "page " << key;
  }
}

}  // namespace
}  // namespace kep
