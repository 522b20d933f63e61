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

// A line of its own (not part of a field that runs on) that is too wide
// for the terminal only by its indentation, a title or a menu entry set in
// from the left, gives up as much of the indentation as it must rather than
// break. `text` holds the line's 80 cells.
void give_up_indentation(const Grid& grid, std::vector<Cell>& text, Cell input,
                         int width) {
  auto shown = [&](Cell c) {
    return c == input || grid.at(c.line, c.column) != ' ';
  };
  const auto first = std::find_if(text.begin(), text.end(), shown);
  if (first == text.end()) return;
  const auto last = std::find_if(text.rbegin(), text.rend(), shown).base();
  const auto needed = last - text.begin();
  if (needed > width && last - first <= width)
    text.erase(text.begin(), text.begin() + (needed - width));
}

}  // namespace

View::View(const Grid& grid, Cell input, TerminalSize size) {
  size = usable(size);
  const int last_line = std::max(grid.extent(), input.line);
  std::vector<Cell> text;
  for (int line = 1; line <= last_line; ++line) {
    text.clear();
    for (int column = 1; column <= kScreenColumns; ++column)
      text.push_back({line, column});
    const bool drawing = is_drawing(grid, line) && input.line != line;
    // On a narrow terminal a field's lines that read on join into one text.
    while (!drawing && size.columns < kScreenColumns && line < last_line &&
           reads_on(grid, line, input)) {
      const bool split_word =
          grid.at(line, kScreenColumns) != ' ' && grid.at(line + 1, 1) != ' ';
      ++line;
      int column = 1;
      if (!split_word) {
        while (!text.empty() && text.back().line != 0 &&
               grid.at(text.back().line, text.back().column) == ' ')
          text.pop_back();
        text.push_back({});  // one space for the padding
        while (grid.at(line, column) == ' ') ++column;
      }
      for (; column <= kScreenColumns; ++column) text.push_back({line, column});
    }
    if (drawing) text.resize(std::min<std::size_t>(text.size(), size.columns));
    if (!drawing && !grid.runs_on(line) && !grid.runs_on(line - 1))
      give_up_indentation(grid, text, input, size.columns);
    add_text(grid, text, input, size.columns);
  }
  if (rows() > size.lines) fold(size.lines);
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
  const int base = static_cast<int>(cells_.size());
  cells_.insert(cells_.end(), text.begin(), text.end());
  // The input cell is never a space here: no break drops it.
  auto space = [&](int i) {
    const Cell c = text[i];
    return c.line == 0 || (c != input && grid.at(c.line, c.column) == ' ');
  };
  auto add_row = [&](int start, int length) {
    rows_.push_back({base + start, length, text[start]});
  };
  int end = static_cast<int>(text.size());
  while (end > 0 && space(end - 1)) --end;
  if (end == 0) {
    rows_.push_back({base, 0, text.front()});
    return;
  }
  auto skip_spaces = [&](int i) {
    while (i < end && space(i)) ++i;
    return i;
  };
  int start = 0;
  while (end - start > width) {
    const int cut = start + width;
    int at = cut;  // the break: a space, or the cut inside a word
    if (!space(cut)) {
      while (at > start && !space(at)) --at;
      if (!space(at)) {  // one word wider than the terminal: cut it
        add_row(start, width);
        start = cut;
        continue;
      }
    }
    int piece_end = at;
    while (piece_end > start && space(piece_end - 1)) --piece_end;
    // Only indentation before the break: drop it and start at the word.
    if (piece_end > start) add_row(start, piece_end - start);
    start = skip_spaces(at);
  }
  add_row(start, end - start);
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
  const int room = height - static_cast<int>(text.size());
  std::map<int, int> gaps;  // height -> how many gaps have it
  for (int g : gap_before)
    if (g > 0) ++gaps[g];
  int total = 0;
  for (auto [g, count] : gaps) total += count;

  // Every gap keeps a row: the tallest cap that fits.
  int cap = 0;
  std::set<int> kept;  // the heights of the gaps that keep a row
  if (room >= total) {
    cap = 1;
    for (int c = 2; !gaps.empty() && c <= gaps.rbegin()->first; ++c) {
      int used = 0;
      for (auto [g, count] : gaps) used += std::min(g, c) * count;
      if (used > room) break;
      cap = c;
    }
    for (auto [g, count] : gaps) kept.insert(g);
  } else {
    // One row each for as many gaps as fit. A gap that stands out outlasts
    // the even spacing that repeats down a list, and a wider gap a narrower
    // one; gaps of one height stay or go together.
    cap = 1;
    std::vector<std::pair<int, int>> order;  // (count, -height)
    for (auto [g, count] : gaps) order.push_back({count, -g});
    std::sort(order.begin(), order.end());
    int used = 0;
    for (auto [count, minus_height] : order) {
      if (used + count > room) break;
      used += count;
      kept.insert(-minus_height);
    }
  }

  std::vector<ViewRow> folded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int g = gap_before[i];
    if (kept.count(g) != 0) {
      const ViewRow blank{0, 0, {text[i].first.line, 1}};
      folded.insert(folded.end(), std::min(g, cap), blank);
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
  if (shown.above) mark(frame.rows[line++], kMoreAbove);
  for (int n = shown.first; n <= shown.last; ++n, ++line) {
    const std::string text = view.text(grid, n);
    frame.rows[line].replace(0, std::min(text.size(), frame.rows[line].size()),
                             text, 0, frame.rows[line].size());
    if (view.input().line == n)
      frame.cursor = {line + 1, std::min(view.input().column, size.columns)};
  }
  if (shown.below) mark(frame.rows[size.lines - 1], kMoreBelow);
  return frame;
}

}  // namespace kep
