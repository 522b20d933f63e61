// The story page as the player sees it, drawn by the game's own layout
// engine from STORY-SCREEN: what `kep-build --show` prints.
#ifndef KEP_TOOLS_KEP_BUILD_PAGE_PREVIEW_H_
#define KEP_TOOLS_KEP_BUILD_PAGE_PREVIEW_H_

#include <string>
#include <vector>

#include "state/game_state.h"

namespace kep::build {

/// The story page with `ws`'s fields: one string per screen line, spaces at
/// the right end removed.
std::vector<std::string> draw_story_page(const GameState& ws);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_PAGE_PREVIEW_H_
