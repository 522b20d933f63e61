#include "page_drawing.h"

#include "screen/layout.h"
#include "screen/screen_definitions.h"

namespace kep::tools {

namespace {

// The story page is laid out for a terminal of 40 lines.
constexpr int kPageLines = 40;

}  // namespace

std::vector<std::string> draw_story_page(const GameState& state) {
  GameState ws = state;
  ScreenDefinition page(ScreenId::kStoryScreen,
                        screen_items(ScreenId::kStoryScreen));
  page.copy_in(ws);
  Grid grid;
  draw_screen(page, grid);
  std::vector<std::string> lines;
  for (int line = 1; line <= kPageLines; ++line) {
    std::string text = grid.text(line);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace kep::tools
