// Where the story page puts a page's text and its choices, found by drawing
// the game's own story page with marked fields: the layout of pages follows
// the screen definition instead of numbers of its own.
#ifndef KEP_TOOLS_KEP_BUILD_SCREEN_GEOMETRY_H_
#define KEP_TOOLS_KEP_BUILD_SCREEN_GEOMETRY_H_

#include <string>
#include <vector>

#include "state/game_state.h"

namespace kep::build {

struct PageGeometry {
  /// The width of each screen row the page text fills, top to bottom; they
  /// add up to the text field's width.
  std::vector<int> text_rows;
  /// The characters a choice shows on its first row.
  int choice_row = 0;
};

/// The story page's geometry, worked out once.
const PageGeometry& story_page_geometry();

/// The story page as the player sees it with `ws`'s fields: one string per
/// screen line, spaces at the right end removed.
std::vector<std::string> draw_story_page(const GameState& ws);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_SCREEN_GEOMETRY_H_
