// The screen seam: the procedures draw and read only through display and
// accept on one of the seven named screen definitions.
//
//   display(screen)     draws the screen; reads nothing, copies nothing. Only
//                       CLEAR-SCREEN is ever displayed.
//   accept(screen, ws)  1. copy-in: each output field takes its bound field
//                       2. draw the screen as display does
//                       3. read the input field (if any) until Enter
//                       4. copy-out: the input field's content into its bound
//                          working field
//
// Accept has no result and no failure as far as the procedures can tell; the
// end of input and signals end the run (RunStop) from inside it. Accepting
// CLEAR-SCREEN clears the terminal and returns without waiting for a key.
#ifndef KEP_SCREEN_SCREEN_LAYER_H_
#define KEP_SCREEN_SCREEN_LAYER_H_

#include "state/game_state.h"

namespace kep {

enum class ScreenId {
  kClearScreen,
  kTitleScreen,
  kMainMenuScreen,
  kEpisodeScreenLocked,
  kEpisodeScreenUnlocked,
  kAboutScreen,
  kStoryScreen,
};

/// "CLEAR-SCREEN", "TITLE-SCREEN", ...
const char* screen_name(ScreenId screen);

/// Draws screens and takes the player's entries. Abstract so it can be
/// mocked out for tests.
class ScreenLayer {
 public:
  virtual ~ScreenLayer() = default;
  virtual void display(ScreenId screen) = 0;
  virtual void accept(ScreenId screen, GameState& ws) = 0;
  /// Gives the terminal back from full-screen mode. Safe to call more than
  /// once and before anything was drawn.
  virtual void end() {}

  /// A trace command is about to run; its output may land on the terminal.
  virtual void before_command() {}
  /// A trace command has returned: acts on what came while it ran. A stop
  /// signal ends the run (RunStop), a suspend request suspends now and
  /// redraws on return, a resize redraws.
  virtual void after_command() {}
};

}  // namespace kep

#endif  // KEP_SCREEN_SCREEN_LAYER_H_
