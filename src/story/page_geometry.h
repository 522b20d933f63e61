// Where a page's text and choices fall on the story page, worked out once
// from STORY-SCREEN itself by the layout engine, so a tool that warns about
// a word split at the margin or a choice cut at the edge measures the very
// screen the player sees. On the 80-column page today:
//
//   line 7, column 19: the text begins; its rows hold 62, then 80 (eleven
//   times), then 58 characters: 1000 in all
//   a choice begins at column 4 and shows 77 characters on its first row
#ifndef KEP_STORY_PAGE_GEOMETRY_H_
#define KEP_STORY_PAGE_GEOMETRY_H_

#include <vector>

#include "screen/layout.h"

namespace kep {

struct PageGeometry {
  /// The screen cell of the text's first character.
  Cell text_start;
  /// The characters of the text on each screen row it covers, top down.
  std::vector<int> text_rows;
  /// Where in the text each of those rows begins: 0, then the sums of the
  /// rows above it.
  std::vector<int> text_row_starts;
  /// The characters of a choice on the row where it begins.
  int choice_row = 0;
};

/// The geometry of STORY-SCREEN, computed on first use.
const PageGeometry& page_geometry();

}  // namespace kep

#endif  // KEP_STORY_PAGE_GEOMETRY_H_
