// The story page as the player sees it, drawn by the game's own layout
// engine from STORY-SCREEN with a game state record's fields: what both
// tools' --show print.
#ifndef KEP_TOOLS_COMMON_PAGE_DRAWING_H_
#define KEP_TOOLS_COMMON_PAGE_DRAWING_H_

#include <string>
#include <vector>

#include "state/game_state.h"

namespace kep::tools {

/// The story page with `ws`'s fields: one string per screen line, all
/// 40 of them, spaces at the right end removed.
std::vector<std::string> draw_story_page(const GameState& ws);

}  // namespace kep::tools

#endif  // KEP_TOOLS_COMMON_PAGE_DRAWING_H_
