// The page geometry, measured by drawing STORY-SCREEN twice: once as it
// starts and once with one field filled, so the cells that differ are
// exactly the cells that field covers.
#include "story/page_geometry.h"

#include <cstring>

#include "screen/screen_definitions.h"
#include "state/game_state.h"

namespace kep {

namespace {

// The cells, in drawing order, that change when `fill` marks one field.
template <typename Fill>
std::vector<Cell> cells_of(Fill fill) {
  ScreenDefinition plain(ScreenId::kStoryScreen,
                         screen_items(ScreenId::kStoryScreen));
  ScreenDefinition marked(ScreenId::kStoryScreen,
                          screen_items(ScreenId::kStoryScreen));
  GameState ws;
  plain.copy_in(ws);
  fill(ws);
  marked.copy_in(ws);
  Grid before, after;
  draw_screen(plain, before);
  draw_screen(marked, after);
  std::vector<Cell> cells;
  for (int line = 1; line <= kScreenLines; ++line)
    for (int column = 1; column <= kScreenColumns; ++column)
      if (before.at(line, column) != after.at(line, column))
        cells.push_back({line, column});
  return cells;
}

PageGeometry measure() {
  PageGeometry g;
  std::vector<Cell> text = cells_of([](GameState& ws) {
    std::memset(ws.ws_story_text.ws_story_text_body, '#',
                sizeof ws.ws_story_text.ws_story_text_body);
  });
  if (!text.empty()) g.text_start = text.front();
  int start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && text[i].line == text[i - 1].line) {
      ++g.text_rows.back();
      continue;
    }
    g.text_row_starts.push_back(start + (i > 0 ? g.text_rows.back() : 0));
    start = g.text_row_starts.back();
    g.text_rows.push_back(1);
  }
  std::vector<Cell> choice = cells_of([](GameState& ws) {
    std::memset(ws.ws_story.slot(1).ws_choice_text, '#',
                sizeof ws.ws_story.slot(1).ws_choice_text);
  });
  for (const Cell& cell : choice)
    if (cell.line == choice.front().line) ++g.choice_row;
  return g;
}

}  // namespace

const PageGeometry& page_geometry() {
  static const PageGeometry geometry = measure();
  return geometry;
}

}  // namespace kep
