// A story source file as the parser reads it: lines of printable ASCII.
//
// Sources are UTF-8 (plain ASCII is UTF-8). The typographic punctuation that
// editors and word processors put in by themselves folds to ASCII, with one
// note per kind of character and file:
//
//   ' ' (U+2018, U+2019) and the low and reversed quotes    ->  '
//   " " (U+201C, U+201D) and the low and reversed quotes    ->  "
//   en dash (U+2013), minus sign (U+2212)                    ->  -
//   em dash (U+2014)                                         ->  --
//   ellipsis (U+2026)                                        ->  ...
//   no-break space (U+00A0)                                  ->  ~ (a space
//                                                               that never
//                                                               breaks)
//
// Any other character outside printable ASCII (a tab, a control byte, an
// accented letter, a byte that is not UTF-8) is an error at its line and
// column and reads as "?" so that the rest of the file is still checked.
// A carriage return before a line feed (a file saved with CR LF line ends)
// is dropped without a word. Columns count characters, not bytes.
#ifndef KEP_TOOLS_KEP_BUILD_SOURCE_TEXT_H_
#define KEP_TOOLS_KEP_BUILD_SOURCE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "build_diagnostics.h"

namespace kep::build {

/// A line of a source, as printable ASCII; a view into its SourceText.
struct SourceLine {
  int number = 0;  // 1-based
  std::string_view text;
  /// columns[i] is the column of the source character that gave text[i],
  /// columns[text.size()] the column just after the line; null when every
  /// character is one column (text[i] is column i + 1).
  const int* columns = nullptr;
  /// A tab stood in the line's indentation: reported already, and read as
  /// a space.
  bool tab_indent = false;

  int column_of(std::size_t index) const {
    if (index > text.size()) index = text.size();
    return columns ? columns[index] : static_cast<int>(index) + 1;
  }
};

/// The lines of a source that hold more than spaces, in order; a line that
/// follows blank lines says so. Kept compact, so that a source's shape
/// (millions of blank lines, of short lines) never costs more than a few
/// bytes per byte of source.
class SourceText {
 public:
  int file = -1;

  std::size_t size() const { return lines_.size(); }
  SourceLine line(std::size_t i) const;
  /// Whether blank lines (or none at all) stand between line i and the one
  /// kept before it.
  bool after_blank(std::size_t i) const {
    return i == 0 || lines_[i].number != lines_[i - 1].number + 1;
  }

 private:
  friend class SourceReader;
  struct Line {
    std::int32_t number;
    std::uint32_t start : 31;  // in text_ (a source is at most 16 MB)
    std::uint32_t tab_indent : 1;
  };
  static constexpr std::uint32_t kStartBits = (1u << 31) - 1;  // start's
  // A line whose characters are not one column each: its index in lines_
  // and where its columns start in columns_. Few lines have one.
  struct Columns {
    std::uint32_t line;
    std::uint32_t start;
  };
  std::string text_;
  std::vector<Line> lines_;
  std::vector<Columns> wide_;  // by line
  std::vector<int> columns_;
};

/// Reads the bytes of source file `file` into lines. Reports what it folds
/// (notes) and every character it cannot use (errors) to `out`.
SourceText read_source(int file, std::string_view bytes, Diagnostics& out);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_SOURCE_TEXT_H_
