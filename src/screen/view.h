// How a screen drawn on the logical grid is shown on a terminal of any size:
// a pure function of the grid, the input cell, the terminal's size and the
// scroll position. No I/O; the terminal backend writes what comes out.
//
// On a terminal of 80 columns or more with enough lines the grid shows as it
// is, line for line, from the top left corner. Otherwise, in three steps:
//
//   wrap    On a terminal narrower than 80 columns, a grid line longer than
//           the width breaks into rows: at the last space that fits, where
//           there is one (the spaces at the break are not shown), else at the
//           width. The rows after a break start at column 1. Indentation
//           that leaves no room for the first word is dropped.
//   fold    When the rows outnumber the terminal's lines, blank rows give
//           way: those above the first text and below the last go, and every
//           gap between two blocks of text shrinks to the same largest
//           height that lets the screen fit, one row at the least. When even
//           one blank row per gap is too many, gaps keep one row in this
//           order while they fit: a gap whose height no other gap has before
//           the even spacing repeated down a list (the choices of a page),
//           then the wider before the narrower; gaps of one height stay or
//           go together.
//   window  When the folded rows still do not fit, the terminal shows a
//           window onto them. A mark row on the terminal's first line says
//           that more lies above; one on its last line that more lies below:
//
//             -- more above: Up, PgUp --
//             ...rows of the screen...
//             -- more below: Down, PgDn --
//
// The input cell counts as text even while it is empty: its row never
// folds away and no break drops it.
#ifndef KEP_SCREEN_VIEW_H_
#define KEP_SCREEN_VIEW_H_

#include <string>
#include <vector>

#include "screen/layout.h"

namespace kep {

struct TerminalSize {
  int lines = 0;
  int columns = 0;
};

inline constexpr char kMoreAbove[] = "-- more above: Up, PgUp --";
inline constexpr char kMoreBelow[] = "-- more below: Down, PgDn --";

/// One row of a view: `length` cells of grid line `line` from `column` on.
/// A blank row has length 0.
struct ViewRow {
  int line = 0;
  int column = 1;
  int length = 0;
};

/// The rows of a drawn screen, wrapped and folded for one terminal size.
/// Rows count from 1.
class View {
 public:
  /// Lines 1 to the grid's extent (or to the input cell's line, if lower)
  /// for a terminal of `size`; a size below 1x1 counts as 1x1. `input` is
  /// the input cell, line 0 when the screen reads none.
  View(const Grid& grid, Cell input, TerminalSize size);

  int rows() const { return static_cast<int>(rows_.size()); }
  /// REQUIRES: 1 <= n <= rows().
  const ViewRow& row(int n) const { return rows_[n - 1]; }
  /// Where the input cell stands in the view (row and column from 1); line
  /// 0 when there is none.
  Cell input() const { return input_; }
  /// The first row that shows grid cell `cell` or anything after it; rows()
  /// when none does. Keeps a scroll position across a change of size.
  int row_of(Cell cell) const;

 private:
  void wrap(const Grid& grid, int line, Cell input, int width);
  void fold(int height);

  std::vector<ViewRow> rows_;
  Cell input_;
};

/// The part of a view the terminal shows: rows first..last, and whether the
/// mark rows above and below them are shown.
struct Window {
  int first = 1;
  int last = 0;
  bool above = false;
  bool below = false;
};

// Scroll positions are the view row shown first. The one place that clamps
// them is clamp_top(); every other function returns a clamped position.

/// The nearest valid scroll position to `top` for a view of `rows` rows on
/// `lines` lines. (Row 2 is no position of its own when mark rows show:
/// the mark above would hide row 2 too without showing a new row below.)
int clamp_top(int rows, int lines, int top);
/// What is shown from scroll position `top` (clamped first).
Window window_at(int rows, int lines, int top);
/// `top` moved by `delta` rows (down when positive) and clamped; a move
/// always shows something new unless it is at the end already.
int scroll_by(int rows, int lines, int top, int delta);
/// The position nearest `top` that shows row `row`.
int reveal(int rows, int lines, int top, int row);
/// How far PgUp and PgDn move: a window's rows less one, so one row of the
/// last window stays in sight.
int page_rows(int lines);

/// What the terminal shows: exactly size.lines lines of size.columns
/// characters, and the cursor (line and column from 1 on the terminal) on
/// the input cell when it is in view; line 0 hides it.
struct Frame {
  std::vector<std::string> rows;  // one per terminal line
  Cell cursor;
};

/// The frame for `grid` drawn with input cell `input` on a terminal of
/// `size`, scrolled to `top`.
Frame show(const Grid& grid, Cell input, TerminalSize size, int top);
/// The same with the view already built for that grid, input cell and size.
Frame show(const Grid& grid, const View& view, TerminalSize size, int top);

}  // namespace kep

#endif  // KEP_SCREEN_VIEW_H_
