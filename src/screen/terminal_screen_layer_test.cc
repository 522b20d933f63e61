// Display and accept against a fake terminal: the keys of an accept, the
// window on a small terminal, and the events that end or resume a run.
#include "screen/terminal_screen_layer.h"

#include <gtest/gtest.h>

#include <csignal>

#include "base/run_stop.h"
#include "state/copy_rules.h"
#include "testing/fake_terminal.h"

namespace kep {
namespace {

struct Layer {
  explicit Layer(TerminalSize size = {40, 80}) : terminal(size) {}
  FakeTerminal terminal;
  TerminalScreenLayer layer{terminal};
  GameState ws;
};

TEST(TerminalScreenLayer, KeysOfAnAccept) {
  struct Case {
    ScreenId screen;
    std::vector<Key> keys;  // Enter is added at the end
    char delivered;
  };
  const Key bs{KeyKind::kErase, 0};
  auto c = [](char ch) {
    return Key{KeyKind::kCharacter, static_cast<unsigned char>(ch)};
  };
  const ScreenId menu = ScreenId::kMainMenuScreen;
  const ScreenId about = ScreenId::kAboutScreen;
  const std::vector<Case> cases = {
      {menu, {c('5')}, '5'},
      {menu, {c('5'), c('7')}, '7'},  // a new digit replaces the shown one
      {menu, {c('a'), c('5'), c('x'), c(' '), c('\x1b')}, '5'},
      {menu, {c('5'), bs}, '0'},  // emptied: Enter delivers 0
      {menu, {}, '0'},
      {menu, {{KeyKind::kOther, 0}, {KeyKind::kLineUp, 0}, c('\xb2')}, '0'},
      {about, {c('x')}, 'x'},
      {about, {c('x'), c('Y')}, 'Y'},
      {about, {c('x'), bs}, ' '},
      {about, {}, ' '},
      {about, {c('\x01'), c('\x7f'), c('\xe9'), c('\t')}, ' '},
  };
  for (const Case& t : cases) {
    Layer l;
    l.terminal.keys_.assign(t.keys.begin(), t.keys.end());
    l.terminal.push(KeyKind::kEnter);
    l.layer.accept(t.screen, l.ws);
    const ScreenItem& input = screen_items(t.screen).back();  // comes last
    EXPECT_EQ(input.binding(l.ws)[0], t.delivered)
        << screen_name(t.screen) << " " << t.keys.size();
    EXPECT_TRUE(l.terminal.keys_.empty());
  }
}

TEST(TerminalScreenLayer,
     TypedCharacterShowsAtTheInputCellAndStaysForTheNextAccept) {
  Layer l;
  l.terminal.type("2\n");
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  EXPECT_EQ(l.terminal.line(18), "                   Selection: 2");
  EXPECT_EQ(l.terminal.cursor_, (Cell{18, 31}));
  EXPECT_EQ(l.ws.ws_menu_input[0], '2');

  // About and back: the menu's field still holds the 2 and shows it, but
  // Enter alone delivers 0 rather than choosing About again.
  move_number(l.ws.ws_menu_input, 0);
  l.terminal.type("\n");
  l.layer.display(ScreenId::kClearScreen);
  l.layer.accept(ScreenId::kAboutScreen, l.ws);
  l.layer.display(ScreenId::kClearScreen);
  l.terminal.type("\n");
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  EXPECT_EQ(l.terminal.line(18), "                   Selection: 2");
  EXPECT_EQ(l.ws.ws_menu_input[0], '0');
  // Asked again, the cell is empty; a digit typed and Enter chooses it.
  l.terminal.type("3\n");
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  EXPECT_EQ(l.ws.ws_menu_input[0], '3');
}

TEST(TerminalScreenLayer, StartsOnceAndClearsWithoutWaiting) {
  Layer l;
  l.layer.accept(ScreenId::kClearScreen, l.ws);  // no key: it does not read
  l.layer.display(ScreenId::kClearScreen);
  EXPECT_EQ(l.terminal.starts_, 1);
  EXPECT_EQ(l.terminal.repaints_, 2);  // each blank screen repaints fully
  EXPECT_EQ(l.terminal.line(1), "");
  EXPECT_EQ(l.terminal.cursor_.line, 0);

  // A screen accepted again in place is not repainted in full.
  l.terminal.type("9\n9\n");
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  EXPECT_EQ(l.terminal.repaints_, 2);
  l.layer.end();
  l.layer.end();
  EXPECT_EQ(l.terminal.ends_, 2);  // the terminal makes a second end harmless
}

TEST(TerminalScreenLayer, ATallScreenOpensAtItsTopScrollsAndFollowsTyping) {
  // About needs 28 rows at 80x24 with its blank rows folded away.
  Layer l({24, 80});
  l.layer.display(ScreenId::kClearScreen);
  for (KeyKind kind : {KeyKind::kLineDown, KeyKind::kPageDown, KeyKind::kLineUp,
                       KeyKind::kPageUp, KeyKind::kLineDown})
    l.terminal.push(kind);
  l.terminal.type("x\n");
  const std::size_t first = l.terminal.windows_.size();
  l.layer.accept(ScreenId::kAboutScreen, l.ws);
  std::vector<Cell> cursors;
  std::vector<std::string> tops, bottoms;
  for (std::size_t i = first; i < l.terminal.windows_.size(); ++i) {
    cursors.push_back(l.terminal.windows_[i].cursor);
    tops.push_back(l.terminal.windows_[i].first_line);
    bottoms.push_back(l.terminal.windows_[i].last_line);
  }
  // At the top, Down, PgDn to the end, Up, PgUp back to the top, Down, and
  // the key typed brings the input cell into view again.
  const std::string about = "                 ABOUT";
  const std::string prompt = "    Press enter to return to the main menu.";
  const std::string typed = prompt + "x";
  EXPECT_EQ(tops,
            (std::vector<std::string>{about, kMoreAbove, kMoreAbove, kMoreAbove,
                                      about, kMoreAbove, kMoreAbove}));
  EXPECT_EQ(bottoms, (std::vector<std::string>{kMoreBelow, kMoreBelow, prompt,
                                               kMoreBelow, kMoreBelow,
                                               kMoreBelow, typed}));
  EXPECT_EQ(cursors,
            (std::vector<Cell>{{}, {}, {24, 44}, {}, {}, {}, {24, 44}}));
  EXPECT_EQ(l.ws.ws_about_input[0], 'x');
}

TEST(TerminalScreenLayer, AKeyTheFieldRefusesStillShowsTheInputCell) {
  Layer l({12, 40});
  move_text(l.ws.ws_story_text.ws_story_text_body,
            "Once upon a time there was a page too long for a small terminal, "
            "so it opened at its top, and the player read it from there, "
            "line by line, until the choices came into view at last, and "
            "then typed a letter where a digit was wanted.");
  l.layer.display(ScreenId::kClearScreen);
  l.terminal.type("a");
  l.terminal.push(KeyKind::kOther);  // not typing: nothing moves
  l.terminal.type("\n");
  const std::size_t first = l.terminal.windows_.size();
  l.layer.accept(ScreenId::kStoryScreen, l.ws);
  ASSERT_EQ(l.terminal.windows_.size(), first + 2);
  EXPECT_EQ(l.terminal.windows_[first].cursor, (Cell{}));
  EXPECT_EQ(l.terminal.windows_[first].first_line,
            "STORY START RECORD ID: 000");
  EXPECT_EQ(l.terminal.windows_[first + 1].cursor, (Cell{12, 13}));
}

TEST(TerminalScreenLayer, WindowPositionsOnSmallAndLargeTerminals) {
  struct Case {
    TerminalSize size;
    ScreenId screen;
    std::string first_line;
    Cell cursor;
  };
  const std::string brolt = "                    Brolt Enterprises";
  const std::string story = "STORY START RECORD ID: 000";
  // Where a screen does not fit, the title and the menus open with their
  // input cell in view, About and a page at their top. The title's cell
  // shows no cursor unless the title is laid out whole.
  for (Case c :
       {Case{{24, 80}, ScreenId::kTitleScreen, brolt, {}},
        Case{{31, 80}, ScreenId::kTitleScreen, brolt, {31, 1}},
        Case{{24, 80}, ScreenId::kMainMenuScreen, brolt, {18, 31}},
        Case{{12, 40}, ScreenId::kTitleScreen, kMoreAbove, {}},
        Case{{12, 40}, ScreenId::kMainMenuScreen, kMoreAbove, {12, 31}},
        Case{{12, 40}, ScreenId::kEpisodeScreenLocked, kMoreAbove, {12, 31}},
        Case{{12, 40}, ScreenId::kEpisodeScreenUnlocked, kMoreAbove, {12, 31}},
        Case{{12, 40}, ScreenId::kAboutScreen, "                 ABOUT", {}},
        Case{{12, 40}, ScreenId::kStoryScreen, story, {12, 13}},
        Case{{20, 40}, ScreenId::kAboutScreen, "                 ABOUT", {}},
        Case{{60, 132}, ScreenId::kStoryScreen, story, {40, 13}}}) {
    Layer l(c.size);
    l.terminal.type("\n");
    l.layer.display(ScreenId::kClearScreen);
    l.layer.accept(c.screen, l.ws);
    EXPECT_EQ(l.terminal.line(1), c.first_line) << screen_name(c.screen);
    EXPECT_EQ(l.terminal.cursor_, c.cursor) << screen_name(c.screen);
  }
}

// A key typed on the title fills its field at every size, but shows only
// where the title is laid out whole: folded, its cell is a spot in a
// corner that nothing marks as a field.
TEST(TerminalScreenLayer, TheTitleShowsATypedKeyOnlyWhereItIsLaidOutWhole) {
  struct Case {
    TerminalSize size;
    int input_line;  // the terminal line of the title's input cell
    std::string shown;
  };
  for (const Case& c : {Case{{40, 80}, 31, "x"}, Case{{31, 80}, 31, "x"},
                        Case{{30, 80}, 30, ""}, Case{{24, 80}, 24, ""},
                        Case{{40, 60}, 31, ""}}) {
    Layer l(c.size);
    l.terminal.type("x\n");
    l.layer.accept(ScreenId::kTitleScreen, l.ws);
    EXPECT_EQ(l.ws.ws_title_input[0], 'x');
    // As presented after the key; Enter presents nothing more.
    EXPECT_EQ(l.terminal.line(c.input_line), c.shown)
        << c.size.lines << "x" << c.size.columns;
    EXPECT_EQ(l.terminal.cursor_.line != 0, !c.shown.empty());
  }
}

TEST(TerminalScreenLayer, ARefusedEntryIsAskedAgainWhereThePlayerLeftIt) {
  Layer l({12, 40});
  l.layer.display(ScreenId::kClearScreen);
  l.terminal.push(KeyKind::kPageUp);
  l.terminal.push(KeyKind::kPageUp);
  l.terminal.type("\n\n");
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  EXPECT_EQ(l.terminal.line(1), "                    Brolt Enterprises");
}

TEST(TerminalScreenLayer, AResizeKeepsTheTopRowAndTheInputCellInView) {
  const std::string prompt = "    Press enter to return to the main menu.";
  // About scrolled to its end, then narrower and shorter: the prompt and its
  // input cell stay in view.
  Layer end({24, 80});
  end.layer.display(ScreenId::kClearScreen);
  end.terminal.push(KeyKind::kPageDown);
  end.terminal.resize({12, 40});
  end.terminal.type("\n");
  end.layer.accept(ScreenId::kAboutScreen, end.ws);
  EXPECT_EQ(end.terminal.line(12), "Press enter to return to the main menu.");
  EXPECT_EQ(end.terminal.cursor_, (Cell{12, 40}));

  // Scrolled a little, the row at the top stays at the top.
  Layer mid({24, 80});
  mid.layer.display(ScreenId::kClearScreen);
  mid.terminal.push(KeyKind::kLineDown);
  mid.terminal.push(KeyKind::kLineDown);
  mid.terminal.resize({20, 60});
  mid.terminal.type("\n");
  mid.layer.accept(ScreenId::kAboutScreen, mid.ws);
  const auto& w = mid.terminal.windows_;
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(mid.terminal.line(2), w[w.size() - 2].second_line);
  EXPECT_EQ(mid.terminal.cursor_, (Cell{}));
}

TEST(TerminalScreenLayer, ResizeSuspendAndResumeRepaint) {
  Layer l({24, 80});
  l.layer.display(ScreenId::kClearScreen);
  const int repaints = l.terminal.repaints_;
  l.terminal.push(KeyKind::kSuspend);
  l.terminal.push(KeyKind::kResumed);
  l.terminal.push(KeyKind::kResized);
  l.terminal.push(KeyKind::kRedraw);  // Ctrl-L
  l.terminal.type("\n");
  // Grow the terminal before the resize event is read.
  l.terminal.size_ = {50, 100};
  l.layer.accept(ScreenId::kTitleScreen, l.ws);
  EXPECT_EQ(l.terminal.suspends_, 1);
  EXPECT_EQ(l.terminal.repaints_, repaints + 4);
  EXPECT_EQ(l.terminal.line(1), "                    Brolt Enterprises");
  EXPECT_EQ(l.terminal.cursor_, (Cell{31, 1}));
  EXPECT_EQ(l.terminal.line(19), "          PRESS ENTER KEY TO GO TO THE MENU");
}

TEST(TerminalScreenLayer, StopSignalsAndTheEndOfInputEndTheRun) {
  struct Case {
    Key key;
    int status;
    std::string report;
  };
  for (const Case& c :
       {Case{{KeyKind::kStopSignal, SIGINT}, 130, "stopped by SIGINT"},
        Case{{KeyKind::kStopSignal, SIGTERM}, 143, "stopped by SIGTERM"},
        Case{{KeyKind::kStopSignal, SIGQUIT}, 131, "stopped by SIGQUIT"},
        Case{{KeyKind::kStopSignal, SIGHUP},
             129,
             "stopped by SIGHUP: the terminal hung up"},
        Case{{KeyKind::kStopSignal, SIGUSR1}, 138, "stopped by SIGUSR1"},
        Case{{KeyKind::kStopSignal, SIGRTMIN + 1},
             128 + SIGRTMIN + 1,
             "stopped by SIGRTMIN+1"},
        Case{{KeyKind::kEndOfInput, 0},
             1,
             "end of input: the terminal is gone"}}) {
    Layer l;
    l.terminal.type("7");
    l.terminal.keys_.push_back(c.key);
    l.terminal.type("\n");  // never read
    try {
      l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
      ADD_FAILURE() << "the accept returned";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status(), c.status);
      EXPECT_EQ(stop.report(), c.report);
    }
    EXPECT_EQ(l.terminal.keys_.size(), 1u);
  }
}

// Between two screens, while the trace runs its commands: the terminal is
// lent for their output once the game has started, and what came while a
// command ran is acted on as it returns; typed keys stay for the next
// accept.
TEST(TerminalScreenLayer, AroundACommandEventsAreActedOnAtOnce) {
  Layer l;
  l.layer.before_command();
  l.layer.after_command();
  EXPECT_EQ(l.terminal.starts_, 0);  // nothing before the first screen
  EXPECT_EQ(l.terminal.lends_, 0);

  l.terminal.type("1\n");
  l.layer.accept(ScreenId::kMainMenuScreen, l.ws);
  l.layer.before_command();
  EXPECT_EQ(l.terminal.lends_, 1);
  const int presents = l.terminal.presents_;
  l.layer.after_command();  // nothing came
  EXPECT_EQ(l.terminal.presents_, presents);

  l.terminal.push(KeyKind::kSuspend);
  l.terminal.push(KeyKind::kResized);
  l.terminal.type("2");
  const int repaints = l.terminal.repaints_;
  l.layer.after_command();
  EXPECT_EQ(l.terminal.suspends_, 1);
  EXPECT_EQ(l.terminal.repaints_, repaints + 2);
  EXPECT_EQ(l.terminal.line(18), "                   Selection: 1");
  ASSERT_EQ(l.terminal.keys_.size(), 1u);  // the typed 2 waits

  l.terminal.keys_.push_front({KeyKind::kStopSignal, SIGTERM});
  try {
    l.layer.after_command();
    ADD_FAILURE() << "the run went on";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status(), 143);
    EXPECT_EQ(stop.report(), "stopped by SIGTERM");
  }
}

}  // namespace
}  // namespace kep
