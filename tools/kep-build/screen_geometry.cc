/*
 * Works out where the story page puts a page's text and choices by drawing the game's own story
 * screen with marked fields and counting the marks on each screen row. The result is computed once
 * and cached. draw_story_page takes the same drawing path to give the player's view as text lines.
 */
#include "screen_geometry.h"

#include <cstring>

#include "screen/layout.h"
#include "screen/screen_definitions.h"

namespace kep::build {

namespace {

void draw(const GameState& state, Grid& grid) {
  GameState ws = state;
  ScreenDefinitions screens;
  ScreenDefinition& page = screens[ScreenId::kStoryScreen];
  page.copy_in(ws);
  draw_screen(page, grid);
}

PageGeometry measure() {
  // Text field all "{", choice 1 all "}" (no label holds either), everything
  // else blank.
  GameState ws;
  std::memset(ws.ws_story_text.ws_story_text_body, '{',
              sizeof ws.ws_story_text.ws_story_text_body);
  std::memset(ws.ws_story.ws_choice[0].ws_choice_text, '}',
              sizeof ws.ws_story.ws_choice[0].ws_choice_text);
  Grid grid;
  draw(ws, grid);
  PageGeometry g;
  // Example: a text field that fills 70 columns on one row and 30 on the next gives text_rows {70,
  // 30}.
  for (int line = 1; line <= kScreenLines; ++line) {
    int t = 0, c = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      t += grid.at(line, column) == '{';
      c += grid.at(line, column) == '}';
    }
    if (t > 0) g.text_rows.push_back(t);
    // Only the first row showing "}" sets choice_row; later rows of the same choice are not
    // counted.
    if (c > 0 && g.choice_row == 0) g.choice_row = c;
  }
  return g;
}

}  // namespace

const PageGeometry& story_page_geometry() {
  // A function-local static runs measure() once, on the first call, and every later call returns
  // that result.
  static const PageGeometry geometry = measure();
  return geometry;
}

std::vector<std::string> draw_story_page(const GameState& ws) {
  Grid grid;
  draw(ws, grid);
  std::vector<std::string> lines;
  for (int line = 1; line <= grid.extent(); ++line) {
    std::string text = grid.text(line);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace kep::build
