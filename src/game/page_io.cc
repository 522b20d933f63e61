// A page meets the player: shown until a selection leads somewhere, then the
// destination becomes the current story id; 999 ends the episode, won when
// the page's text holds no "GAME OVER".
#include "game/game.h"
#include "state/copy_rules.h"
#include "story/story_rules.h"

namespace kep {

void Game::p500_handle_story_io() {
  // 1-2. Trace the page once, however often it is shown, and start with
  //      no valid selection.
  trace("Displaying story page");
  set_flag(ws.ws_valid_selection, 'N');
  // 3. Digits outside 1-4 and empty slots (998) show the page again.
  while (!is_flag(ws.ws_valid_selection, 'Y')) {
    screen_.display(ScreenId::kClearScreen);
    screen_.accept(ScreenId::kStoryScreen, ws);
    int selection = digits_value(ws.ws_story_selection);
    if (selection < 1 || selection > 4) continue;
    move_field(ws.ws_current_story_id,
               ws.ws_story.slot(selection).ws_choice_destination);
    if (destination_of(ws.ws_current_story_id) == Destination::kEmptySlot)
      continue;
    set_flag(ws.ws_valid_selection, 'Y');
  }
  // 4. The end of the episode.
  if (destination_of(ws.ws_current_story_id) == Destination::kEnding) {
    set_flag(ws.ws_story_over, 'Y');
    move_number(ws.ws_game_over_count, 0);
    move_number(ws.ws_game_over_count,
                game_over_count(ws.ws_story_text.ws_story_text_body));
    if (digits_value(ws.ws_game_over_count) == 0) {
      trace("Episode won! Unlock!");
      set_flag(ws.ws_episode_4_unlocked, 'Y');
    }
  }
}

}  // namespace kep
