// How a screen drawn on the logical grid is shown on a terminal of any size:
// a pure function of the grid, the input cell, the terminal's size and the
// scroll position. No I/O; the terminal backend writes what comes out.
//
// On a terminal of 80 columns or more with enough lines the grid shows as it
// is, line for line, from the top left corner. Otherwise, in three steps:
//
//   wrap    On a terminal narrower than 80 columns, text breaks into rows of
//           the terminal's width: at the last space that fits, where there
//           is one (the spaces at the break are not shown), else at the
//           width. The rows after a break start at column 1, but those of a
//           list entry ("4) ...", "2. ...", "- ...") start under its text,
//           after the mark; indentation that leaves no room for the first
//           word is dropped. A line of its own (no field runs on into or out
//           of it) that is too wide only by its indentation gives up as much
//           as it must, and the lines of their own that stand with it (a
//           heading and its entries) give up as much, so they stay aligned.
//           A field that ran on from one grid line into the next reads as
//           one text where the line ended only because its next word did not
//           fit in 80 columns (or the name it begins: "Mrs. Thimble" is
//           written with a space no row breaks at): the spaces that padded
//           the line become one, and a word the margin split is whole again.
//           A line that ends early on purpose (its next word would have fit,
//           or the next line starts further in or out) still ends there. The
//           lines of a paragraph of prose laid out in lines of given widths
//           (About) read on as one text when one of them is too wide. A line
//           with no letter and no digit is a drawing, the banner's sign: it
//           is cut at the terminal's edge, never broken into rows.
//   fold    When the rows outnumber the terminal's lines, blank rows give
//           way: those above the first text and below the last go, and every
//           gap between two blocks of text shrinks to the same largest
//           height that lets the screen fit, one row at the least. When even
//           one blank row per gap is too many, gaps keep one row in this
//           order while they fit: heights that fewer gaps share first (a gap
//           that stands out before the even spacing repeated down a list,
//           like the choices of a page), then the wider before the
//           narrower; gaps of one height stay or go together.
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

#include <cstddef>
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

/// One row of a view: `length` of the view's cells from position `begin`.
/// A blank row has length 0. `first` is the grid cell the row starts at
/// (column 1 of its line for a blank row).
struct ViewRow {
  int begin = 0;
  int length = 0;
  Cell first;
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
  const ViewRow& row(int n) const {
    return rows_[static_cast<std::size_t>(n - 1)];
  }
  /// The grid cell shown at `column` (from 1) of row n; line 0 for the
  /// space that joins two grid lines read as one text.
  /// REQUIRES: 1 <= n <= rows(), 1 <= column <= row(n).length.
  Cell cell(int n, int column) const {
    return cells_[static_cast<std::size_t>(row(n).begin + column - 1)];
  }
  /// The characters of row n.
  std::string text(const Grid& grid, int n) const;
  /// Where the input cell stands in the view (row and column from 1); line
  /// 0 when there is none.
  Cell input() const { return input_; }
  /// The first row that shows grid cell `cell` or anything after it; rows()
  /// when none does. Keeps a scroll position across a change of size.
  int row_of(Cell cell) const;

 private:
  // Breaks one text (a line, or lines read on as one) into rows of `width`.
  void add_text(const Grid& grid, const std::vector<Cell>& text, Cell input,
                int width);
  // Appends a row: `pad` blank cells, then `length` cells of `text` from
  // `start`.
  void add_row(const std::vector<Cell>& text, int start, int length, int pad);
  // Lets blank rows give way until the rows fit `height` lines, if they can.
  void fold(int height);

  std::vector<Cell> cells_;  // the grid cell of each position of the rows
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
