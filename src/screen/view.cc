// Wrapping, folding and windowing a drawn screen for the terminal at hand.
#include "screen/view.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace kep {

namespace {

// At least one line and one column, whatever the terminal reports.
TerminalSize usable(TerminalSize size) {
  return {std::max(1, size.lines), std::max(1, size.columns)};
}

// Mark rows need a line each and one for the screen between them.
bool has_marks(int rows, int lines) { return rows > lines && lines >= 3; }

// Grid cells in reading order.
bool before(Cell a, Cell b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// The last column of a line that is not a space; 0 for a blank line.
int last_text_column(const Grid& grid, int line) {
  int column = kScreenColumns;
  while (column > 0 && grid.at(line, column) == ' ') --column;
  return column;
}

// The leading spaces of a line.
int indentation(const Grid& grid, int line) {
  int column = 1;
  while (column <= kScreenColumns && grid.at(line, column) == ' ') ++column;
  return column - 1;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How many columns the text starting at `column` of `line` needs before a
// row may break: its first word, or the name it begins. Names are written
// with spaces no row breaks at ("Mrs. Thimble", "Big Doug", "1 Crumpet
// Row"): a word that starts with a capital or a digit, then every word
// after it that starts with a capital and a small letter.
int unbreakable_length(const Grid& grid, int line, int column) {
  auto word_end = [&](int from) {
    while (from <= kScreenColumns && grid.at(line, from) != ' ') ++from;
    return from;  // the column after the word
  };
  const char first = grid.at(line, column);
  int end = word_end(column);
  if (is_upper(first) || is_digit(first)) {
    while (end + 1 <= kScreenColumns && is_upper(grid.at(line, end + 1)) &&
           is_lower(grid.at(line, end + 2)))
      end = word_end(end + 1);
  }
  return end - column;
}

// Whether a field that ran on from `line` into the next did so only because
// the next word did not fit: then the two read as one text. A line that
// ended early although the word would have fit was broken on purpose, and
// so was one whose next line starts further in or out than it does (a list
// or a sign after prose, prose after it: the rows of one run of text share
// their indentation).
bool reads_on(const Grid& grid, int line, Cell input) {
  if (!grid.runs_on(line) || input.line == line || input.line == line + 1)
    return false;
  const int end = last_text_column(grid, line);
  if (end == 0 || last_text_column(grid, line + 1) == 0) return false;
  const int indent = indentation(grid, line + 1);
  // Where the field begins further in than column 1 (its first line), the
  // line's own indentation is not known.
  if (grid.runs_on(line - 1) && indentation(grid, line) != indent) return false;
  const int word = unbreakable_length(grid, line + 1, indent + 1);
  // Text laid out for the page keeps its last column free, so a word that
  // would have ended in column 80 did not fit either.
  return end + 1 + word > kScreenColumns - 1;
}

// A line with no letter and no digit is a drawing (the banner's sign): it
// is cut at the terminal's edge, never broken into rows.
bool is_drawing(const Grid& grid, int line) {
  bool drawn = false;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const char c = grid.at(line, column);
    if (is_upper(c) || is_lower(c) || is_digit(c)) return false;
    drawn = drawn || c != ' ';
  }
  return drawn;
}

// The first and last columns of a line that show something (text, or the
// input cell); 0 and 0 for a line that shows nothing.
struct Extent {
  int first = 0;
  int last = 0;
};
Extent shown_extent(const Grid& grid, int line, Cell input) {
  Extent extent;
  for (int column = 1; column <= kScreenColumns; ++column) {
    if (grid.at(line, column) == ' ' && Cell{line, column} != input) continue;
    if (extent.first == 0) extent.first = column;
    extent.last = column;
  }
  return extent;
}

// How many leading cells each line gives up on a terminal `width` columns
// wide. A line of its own (no field runs on into or out of it, no drawing,
// no prose) that is too wide only by its indentation, a title or a menu
// entry set in from the left, gives up as much of it as it must rather than
// break; and the lines of its own that stand with it, with no blank line
// between (a heading and its entries), give up as much, as far as their
// own indentation goes, so that the entries stay aligned.
std::vector<int> indentation_given_up(const Grid& grid, Cell input,
                                      int last_line, int width) {
  std::vector<int> dropped(static_cast<std::size_t>(last_line) + 1, 0);
  auto own = [&](int line) {
    return !grid.runs_on(line) && !grid.runs_on(line - 1) &&
           !grid.prose(line) && (input.line == line || !is_drawing(grid, line));
  };
  int line = 1;
  while (line <= last_line) {
    if (!own(line) || shown_extent(grid, line, input).first == 0) {
      ++line;
      continue;
    }
    int end = line;  // the line after the block
    int shift = 0;
    for (; end <= last_line && own(end); ++end) {
      const Extent extent = shown_extent(grid, end, input);
      if (extent.first == 0) break;
      const int needed = extent.last - width;
      if (needed > 0 && needed <= extent.first - 1)
        shift = std::max(shift, needed);
    }
    for (int l = line; l < end; ++l)
      dropped[static_cast<std::size_t>(l)] =
          std::min(shift, shown_extent(grid, l, input).first - 1);
    line = end;
  }
  return dropped;
}

// Whether the paragraph of prose that starts at `line` has a line wider than
// `width`: then all its lines read on as one text.
bool paragraph_too_wide(const Grid& grid, int line, int width) {
  for (; grid.prose(line); ++line)
    if (last_text_column(grid, line) > width) return true;
  return false;
}

// Where the rows after the first of a list entry start: under the entry's
// text, after its mark ("4) ", "2. ", "a) ", "- ", "* "), so that the marks
// stand out down the list. 0 for any other text, which goes on at column 1;
// for a mark set in further than a list's (a page's text begins in column
// 19, after the header: its first words are no list entry's mark); and for
// a mark so far in that half the row would be lost to it.
int hanging_indent(const Grid& grid, const std::vector<Cell>& text, int width) {
  auto at = [&](std::size_t i) {
    if (i >= text.size() || text[i].line == 0) return ' ';
    return grid.at(text[i].line, text[i].column);
  };
  constexpr std::size_t kDeepestMark = 8;  // leading spaces a list may have
  std::size_t i = 0;
  while (i < text.size() && at(i) == ' ') ++i;
  if (i > kDeepestMark) return 0;
  if (is_digit(at(i))) {
    const std::size_t mark = i;
    while (is_digit(at(i)) && i - mark < 3) ++i;
    if (at(i) != ')' && at(i) != '.') return 0;
    ++i;
  } else if (is_lower(at(i)) && at(i + 1) == ')') {
    i += 2;
  } else if (at(i) == '-' || at(i) == '*') {
    ++i;
  } else {
    return 0;
  }
  if (at(i) != ' ') return 0;
  while (i < text.size() && at(i) == ' ') ++i;
  const int hang = static_cast<int>(i);
  return hang <= width / 2 ? hang : 0;
}

// Appends the line after `line` to `text`, read on as part of it, and moves
// `line` on to it: a word the margin split is whole again; otherwise the
// spaces between the two become one.
void read_on(const Grid& grid, std::vector<Cell>& text, int& line) {
  const bool split_word =
      grid.at(line, kScreenColumns) != ' ' && grid.at(line + 1, 1) != ' ';
  ++line;
  int column = 1;
  if (!split_word) {
    while (!text.empty() && text.back().line != 0 &&
           grid.at(text.back().line, text.back().column) == ' ')
      text.pop_back();
    text.push_back({});  // one space for the padding
    while (column < kScreenColumns && grid.at(line, column) == ' ') ++column;
  }
  for (; column <= kScreenColumns; ++column) text.push_back({line, column});
}

// Whether cell i of `text` shows as a space: the space that joins two grid
// lines, or a space of the grid. The input cell never does: no break drops
// it.
bool shows_space(const Grid& grid, const std::vector<Cell>& text, Cell input,
                 int i) {
  const Cell c = text[static_cast<std::size_t>(i)];
  return c.line == 0 || (c != input && grid.at(c.line, c.column) == ' ');
}

// Where a row of `room` cells of `text` from `start` breaks: at the last
// space that fits, or, in a word wider than the row, at the cut after the
// room. REQUIRES: start + room < text.size().
int row_break(const Grid& grid, const std::vector<Cell>& text, Cell input,
              int start, int room) {
  const int cut = start + room;
  if (shows_space(grid, text, input, cut)) return cut;
  int at = cut;
  while (at > start && !shows_space(grid, text, input, at)) --at;
  return shows_space(grid, text, input, at) ? at : cut;
}

// Gap heights: height -> how many gaps between blocks of text have it.
using GapCounts = std::map<int, int>;

// Which gaps keep blank rows when the screen is folded: those whose heights
// are kept, each with at most `cap` rows.
struct GapRule {
  int cap = 1;
  std::set<int> kept;  // the heights of the gaps that keep a row
};

// The tallest cap on every gap that lets them all fit in `room` rows.
// REQUIRES: room >= the number of gaps.
int tallest_cap(const GapCounts& gaps, int room) {
  int cap = 1;
  for (int c = 2; !gaps.empty() && c <= gaps.rbegin()->first; ++c) {
    int used = 0;
    for (auto [g, count] : gaps) used += std::min(g, c) * count;
    if (used > room) break;
    cap = c;
  }
  return cap;
}

// The heights of the gaps that keep one row each when `room` rows are too
// few for every gap. A gap that stands out outlasts the even spacing that
// repeats down a list, and a wider gap a narrower one; gaps of one height
// stay or go together.
std::set<int> heights_that_fit(const GapCounts& gaps, int room) {
  std::vector<std::pair<int, int>> order;  // (count, -height)
  for (auto [g, count] : gaps) order.push_back({count, -g});
  std::sort(order.begin(), order.end());
  std::set<int> kept;
  int used = 0;
  for (auto [count, minus_height] : order) {
    if (used + count > room) break;
    used += count;
    kept.insert(-minus_height);
  }
  return kept;
}

// The rule for the gaps before the text rows (`gap_before`: blank rows
// before each) with `room` rows left for blank ones.
GapRule gap_rule(const std::vector<int>& gap_before, int room) {
  GapCounts gaps;
  for (int g : gap_before)
    if (g > 0) ++gaps[g];
  int total = 0;
  for (auto [g, count] : gaps) total += count;
  GapRule rule;
  if (room < total) {
    // One row each for as many gaps as fit.
    rule.kept = heights_that_fit(gaps, room);
    return rule;
  }
  // Every gap keeps a row: the tallest cap that fits.
  rule.cap = tallest_cap(gaps, room);
  for (auto [g, count] : gaps) rule.kept.insert(g);
  return rule;
}

}  // namespace

View::View(const Grid& grid, Cell input, TerminalSize size) {
  size = usable(size);
  const int last_line = std::max(grid.extent(), input.line);
  // How much of its indentation each line gives up.
  const std::vector<int> dropped =
      indentation_given_up(grid, input, last_line, size.columns);
  // Each line's text, with the lines that read on as part of it, in rows.
  std::vector<Cell> text;
  for (int line = 1; line <= last_line; ++line) {
    text.clear();
    const int first_column = 1 + dropped[static_cast<std::size_t>(line)];
    for (int column = first_column; column <= kScreenColumns; ++column)
      text.push_back({line, column});
    const bool drawing = is_drawing(grid, line) && input.line != line;
    // On a narrow terminal a field's lines that read on join into one text,
    // and so do the lines of a paragraph of prose too wide for it.
    if (grid.prose(line) && paragraph_too_wide(grid, line, size.columns)) {
      while (line < last_line && grid.prose(line + 1))
        read_on(grid, text, line);
    }
    while (!drawing && size.columns < kScreenColumns && line < last_line &&
           reads_on(grid, line, input))
      read_on(grid, text, line);
    if (drawing)
      text.resize(
          std::min(text.size(), static_cast<std::size_t>(size.columns)));
    add_text(grid, text, input, size.columns);
  }
  // Blank rows give way when the rows outnumber the terminal's lines.
  if (rows() > size.lines) fold(size.lines);
  // Where the input cell stands in the rows.
  for (int n = 1; n <= rows() && input.line != 0; ++n)
    for (int column = 1; column <= row(n).length; ++column)
      if (cell(n, column) == input) input_ = {n, column};
}

std::string View::text(const Grid& grid, int n) const {
  std::string chars;
  for (int column = 1; column <= row(n).length; ++column) {
    const Cell c = cell(n, column);
    chars += c.line == 0 ? ' ' : grid.at(c.line, c.column);
  }
  return chars;
}

void View::add_text(const Grid& grid, const std::vector<Cell>& text, Cell input,
                    int width) {
  auto space = [&](int i) { return shows_space(grid, text, input, i); };
  // The text less the spaces it ends with; a blank line is a blank row.
  int end = static_cast<int>(text.size());
  while (end > 0 && space(end - 1)) --end;
  if (end == 0) {
    rows_.push_back({static_cast<int>(cells_.size()), 0,
                     text.empty() ? Cell{} : text.front()});
    return;
  }
  // Rows of the width, each broken at a space where one fits; the rows
  // after the first of a list entry hang under its text.
  int hang = hanging_indent(grid, text, width);
  int pad = 0;  // blank cells before the row's text: the hang, after the first
  int start = 0;
  while (end - start > width - pad) {
    const int at = row_break(grid, text, input, start, width - pad);
    int piece_end = at;
    while (piece_end > start && space(piece_end - 1)) --piece_end;
    // Only indentation before the break: drop it and start at the word
    // (and with it the mark the rows after would hang from).
    if (piece_end > start) {
      add_row(text, start, piece_end - start, pad);
      pad = hang;
    } else {
      hang = 0;
    }
    start = at;
    while (start < end && space(start)) ++start;
  }
  add_row(text, start, end - start, pad);
}

void View::add_row(const std::vector<Cell>& text, int start, int length,
                   int pad) {
  const int begin = static_cast<int>(cells_.size());
  cells_.insert(cells_.end(), static_cast<std::size_t>(pad), Cell{});
  cells_.insert(cells_.end(), text.begin() + start,
                text.begin() + start + length);
  rows_.push_back({begin, pad + length, text[static_cast<std::size_t>(start)]});
}

void View::fold(int height) {
  // The text rows, and the gaps of blank rows between them.
  std::vector<ViewRow> text;
  std::vector<int> gap_before;  // blank rows before each text row
  int blanks = 0;
  for (const ViewRow& r : rows_) {
    if (r.length == 0) {
      ++blanks;
      continue;
    }
    gap_before.push_back(text.empty() ? 0 : blanks);
    text.push_back(r);
    blanks = 0;
  }
  // How many blank rows each gap keeps in the room the text rows leave.
  const GapRule rule =
      gap_rule(gap_before, height - static_cast<int>(text.size()));
  // The text rows again, each after the blank rows its gap keeps.
  std::vector<ViewRow> folded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int g = gap_before[i];
    if (rule.kept.count(g) != 0) {
      const ViewRow blank{0, 0, {text[i].first.line, 1}};
      folded.insert(folded.end(),
                    static_cast<std::size_t>(std::min(g, rule.cap)), blank);
    }
    folded.push_back(text[i]);
  }
  rows_ = std::move(folded);
}

int View::row_of(Cell cell) const {
  for (int n = 1; n <= rows(); ++n) {
    Cell last = row(n).first;
    for (int column = row(n).length; column >= 1; --column) {
      if (this->cell(n, column).line != 0) {
        last = this->cell(n, column);
        break;
      }
    }
    if (!before(last, cell)) return n;
  }
  return std::max(1, rows());
}

int clamp_top(int rows, int lines, int top) {
  lines = std::max(1, lines);
  if (rows <= lines) return 1;
  if (!has_marks(rows, lines)) return std::clamp(top, 1, rows - lines + 1);
  // The last position shows the mark above and lines - 1 rows to the end.
  top = std::clamp(top, 1, rows - lines + 2);
  return top == 2 ? 1 : top;
}

Window window_at(int rows, int lines, int top) {
  lines = std::max(1, lines);
  top = clamp_top(rows, lines, top);
  if (rows <= lines) return {1, rows, false, false};
  if (!has_marks(rows, lines)) return {top, top + lines - 1, false, false};
  if (top == 1) return {1, lines - 1, false, true};
  if (top == rows - lines + 2) return {top, rows, true, false};
  return {top, top + lines - 3, true, true};
}

int scroll_by(int rows, int lines, int top, int delta) {
  int moved = top + delta;
  if (has_marks(rows, lines) && moved == 2) moved = delta > 0 ? 3 : 1;
  return clamp_top(rows, lines, moved);
}

int reveal(int rows, int lines, int top, int row) {
  lines = std::max(1, lines);
  const Window shown = window_at(rows, lines, top);
  if (row >= shown.first && row <= shown.last)
    return clamp_top(rows, lines, top);
  if (row < shown.first) return clamp_top(rows, lines, row);
  // Below: the first position whose window ends at or after the row.
  if (!has_marks(rows, lines)) return clamp_top(rows, lines, row - lines + 1);
  if (row <= lines - 1) return 1;
  return clamp_top(rows, lines, row - lines + 3);
}

int page_rows(int lines) { return std::max(1, lines - 3); }

Frame show(const Grid& grid, Cell input, TerminalSize size, int top) {
  return show(grid, View(grid, input, size), size, top);
}

Frame show(const Grid& grid, const View& view, TerminalSize size, int top) {
  size = usable(size);
  const std::string blank(static_cast<std::size_t>(size.columns), ' ');
  Frame frame;
  frame.rows.assign(static_cast<std::size_t>(size.lines), blank);
  const Window shown = window_at(view.rows(), size.lines, top);
  auto mark = [&](std::string& out, std::string_view text) {
    out.replace(0, std::min(out.size(), text.size()),
                text.substr(0, out.size()));
  };
  int line = 0;  // terminal line, from 0
  auto row = [&](int at) -> std::string& {
    return frame.rows[static_cast<std::size_t>(at)];
  };
  if (shown.above) mark(row(line++), kMoreAbove);
  for (int n = shown.first; n <= shown.last; ++n, ++line) {
    const std::string text = view.text(grid, n);
    std::string& out = row(line);
    out.replace(0, std::min(text.size(), out.size()), text, 0, out.size());
    if (view.input().line == n)
      frame.cursor = {line + 1, std::min(view.input().column, size.columns)};
  }
  if (shown.below) mark(row(size.lines - 1), kMoreBelow);
  return frame;
}

}  // namespace kep
