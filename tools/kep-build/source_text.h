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

#include <string>
#include <string_view>
#include <vector>

#include "build_diagnostics.h"

namespace kep::build {

struct SourceLine {
  int number = 0;    // 1-based
  std::string text;  // printable ASCII only
  /// columns[i] is the column of the source character that gave text[i];
  /// columns[text.size()] is the column just after the line.
  std::vector<int> columns;

  int column_of(std::size_t index) const {
    return columns[index < columns.size() ? index : columns.size() - 1];
  }
};

struct SourceText {
  int file = -1;
  std::vector<SourceLine> lines;
};

/// Reads the bytes of source file `file` into lines. Reports what it folds
/// (notes) and every character it cannot use (errors) to `out`.
SourceText read_source(int file, std::string_view bytes, Diagnostics& out);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_SOURCE_TEXT_H_
