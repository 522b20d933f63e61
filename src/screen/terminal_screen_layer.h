// The screen layer of the game: draws the seven screen definitions onto the
// logical grid and shows it on a Terminal as its size allows (wrapped,
// folded, scrolled: screen/view.h); takes the player's keys during an
// accept.
//
// Keys in an accept:
//   digit field      a digit fills the field; a new one replaces the shown one
//   character field  a printable character fills the field
//   Backspace/Delete empty the field
//   Enter            ends the accept; an empty digit field delivers 0, an
//                    empty character field a space. A digit field shows the
//                    digit left from its last accept, but Enter without a
//                    key typed in this accept empties it and delivers 0
//   Up/Down/PgUp/PgDn  scroll a screen that does not fit the terminal; it
//                    opens at its top (the title and the menus with their
//                    input cell in view), and any key typed (not a scroll
//                    key) brings the input cell back into view
//   Ctrl-L           draws the screen anew, every cell
//   anything else    ignored
// On the title, on a terminal too small to show it whole as laid out, a
// typed key fills the field but is not shown, and the cursor is hidden:
// the cell would stand in a corner with nothing to say a field is there.
// Events: a resize and a resume redraw everything, keeping the row at the
// top of the terminal (and the input cell, if it was in view); Ctrl-Z
// suspends and redraws on return; a stop signal N ends the run with status
// 128+N; the end of input ends it with status 1. Between two screens, while
// the trace runs its commands, the same events are acted on as each command
// returns.
//
// Full-screen mode begins at the first display or accept. The trace's
// output may land on the terminal between two screens (before_command lends
// it); the next present repaints every cell, which wipes the trace lines.
#ifndef KEP_SCREEN_TERMINAL_SCREEN_LAYER_H_
#define KEP_SCREEN_TERMINAL_SCREEN_LAYER_H_

#include "screen/layout.h"
#include "screen/screen_definitions.h"
#include "screen/screen_layer.h"
#include "screen/terminal.h"

namespace kep {

class TerminalScreenLayer : public ScreenLayer {
 public:
  explicit TerminalScreenLayer(Terminal& terminal) : terminal_(terminal) {}
  ~TerminalScreenLayer() override { end(); }

  void display(ScreenId screen) override;
  void accept(ScreenId screen, GameState& ws) override;
  void end() override { terminal_.end(); }
  void before_command() override;
  void after_command() override;

  /// The logical screen as last drawn.
  const Grid& grid() const { return grid_; }
  /// The scroll position: the row of the view (screen/view.h) shown first.
  int top() const { return top_; }

 private:
  void start_once();
  void draw(ScreenId screen);
  void read_input(ScreenDefinition& screen);
  // Fills or empties the field for a character or erase key; a key the
  // field refuses scrolls the input cell into view. True if the field took it.
  bool type_key(ScreenDefinition& screen, const Key& key);
  void fill_input(ScreenDefinition& screen, char c);
  void present();
  void show_input();  // scrolls the input cell into view; draws nothing
  void scroll(int rows);
  void redraw();  // presents every cell anew, in the terminal's shape now
  void follow_resize();

  Terminal& terminal_;
  ScreenDefinitions screens_;
  Grid grid_;
  bool started_ = false;
  bool repaint_ = false;
  int top_ = 1;               // scroll position: the view row shown first
  Cell anchor_;               // the grid cell of the row shown first
  bool input_shown_ = false;  // the last present showed the input cell
  Cell input_;  // the input cell while an accept reads; line 0 otherwise
  ScreenId screen_ = ScreenId::kClearScreen;  // the screen last drawn
  bool first_draw_ = true;  // nothing drawn since the terminal was cleared
};

/// The report of a run ended by a signal: "stopped by SIGINT".
std::string signal_report(int signal_number);

}  // namespace kep

#endif  // KEP_SCREEN_TERMINAL_SCREEN_LAYER_H_
