// Drawing screen definitions onto the logical grid.
#include "screen/layout.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kep {

void Grid::clear() {
  std::memset(cells_, ' ', sizeof cells_);
  std::fill(std::begin(runs_on_), std::end(runs_on_), false);
  std::fill(std::begin(prose_), std::end(prose_), false);
  extent_ = 0;
}

bool Grid::runs_on(int line) const {
  return line >= 1 && line <= kScreenLines && runs_on_[line - 1];
}

void Grid::set_runs_on(int line, bool on) {
  if (line >= 1 && line <= kScreenLines) runs_on_[line - 1] = on;
}

bool Grid::prose(int line) const {
  return line >= 1 && line <= kScreenLines && prose_[line - 1];
}

void Grid::set_prose(int line, bool on) {
  if (line >= 1 && line <= kScreenLines) prose_[line - 1] = on;
}

char Grid::at(int line, int column) const {
  if (line < 1 || line > kScreenLines || column < 1 || column > kScreenColumns)
    return ' ';
  return cells_[line - 1][column - 1];
}

void Grid::put(int line, int column, char c) {
  if (line < 1 || line > kScreenLines || column < 1 || column > kScreenColumns)
    return;
  unsigned char byte = static_cast<unsigned char>(c);
  cells_[line - 1][column - 1] = byte >= 0x20 && byte <= 0x7e ? c : '?';
  reach(line);
}

std::string Grid::text(int line) const {
  std::string row(kScreenColumns, ' ');
  for (int column = 1; column <= kScreenColumns; ++column)
    row[static_cast<std::size_t>(column - 1)] = at(line, column);
  return row;
}

void Grid::reach(int line) {
  extent_ = std::max(extent_, std::min(line, kScreenLines));
}

namespace {

// The cursor, and whether it came to column 1 by running off the end of the
// line above (so the next character written continues that line's text).
struct Pen {
  Cell cursor{1, 1};
  bool wrapped = false;
};

// Writes characters from the cursor on, wrapping after the last column.
void write(Grid& grid, Pen& pen, std::string_view chars) {
  for (char c : chars) {
    if (pen.wrapped) grid.set_runs_on(pen.cursor.line - 1, true);
    pen.wrapped = false;
    grid.put(pen.cursor.line, pen.cursor.column, c);
    if (pen.cursor.column >= kScreenColumns) {
      pen.cursor = {pen.cursor.line + 1, 1};
      pen.wrapped = true;
    } else {
      ++pen.cursor.column;
    }
  }
}

// Moves the pen to where an item's line and column clauses put it. A move
// ends a run-on: the next character starts text of its own.
void move_to_item(Pen& pen, const ScreenItem& item) {
  Cell& cursor = pen.cursor;
  switch (item.line_clause) {
    case LineClause::kAbsolute: cursor.line = item.line; break;
    case LineClause::kRelative: cursor.line += item.line; break;
    case LineClause::kNone: break;
  }
  if (item.column != 0) cursor.column = item.column;
  if (item.line_clause != LineClause::kNone || item.column != 0)
    pen.wrapped = false;
}

}  // namespace

Drawing draw_screen(const ScreenDefinition& screen, Grid& grid) {
  Drawing drawing;
  Pen pen;
  // Which lines run on, and which hold prose, is a fact of this drawing
  // alone.
  for (int line = 1; line <= kScreenLines; ++line) {
    grid.set_runs_on(line, false);
    grid.set_prose(line, false);
  }
  std::span<const ScreenItem> items = screen.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ScreenItem& item = items[i];
    // A blank screen starts the drawing afresh.
    if (item.kind == ItemKind::kBlankScreen) {
      grid.clear();
      pen = Pen();
      drawing.cleared = true;
      continue;
    }
    // Where the item goes.
    move_to_item(pen, item);
    grid.reach(pen.cursor.line);
    // What it writes there.
    switch (item.kind) {
      case ItemKind::kLiteral:
        if (item.prose) grid.set_prose(pen.cursor.line, true);
        write(grid, pen, item.text);
        break;
      case ItemKind::kInputField:
        drawing.input = pen.cursor;
        write(grid, pen, screen.content(i));
        break;
      case ItemKind::kOutputField: write(grid, pen, screen.content(i)); break;
      case ItemKind::kPosition:
      case ItemKind::kBlankScreen: break;
    }
  }
  return drawing;
}

}  // namespace kep
