// Lays a page's text out on the story page's screen rows: words never split
// at a row's end, paragraphs start on a row of their own after an empty row,
// a "|" line starts a row of its own, "~" is a space no row breaks at.
//
// The text field runs on from one screen row to the next, so a row filled to
// its last column would read as one word with the row below: only the last
// row may be filled to its end. A word too long for a row, a page whose text
// needs more rows than the page has, and a choice longer than its row are
// errors that say by how much.
#ifndef KEP_TOOLS_KEP_BUILD_PAGE_LAYOUT_H_
#define KEP_TOOLS_KEP_BUILD_PAGE_LAYOUT_H_

#include <string>

#include "build_diagnostics.h"
#include "story/page_geometry.h"
#include "story_source.h"

namespace kep::build {

/// The page text as its record holds it: exactly as many characters as the
/// text field (the rows' widths added up), rows padded with spaces. Reports
/// what does not fit.
std::string lay_out_text(const PageSource& page, const PageGeometry& geometry,
                         Diagnostics& out);

/// A choice as its record holds it: "N) " then its text, "~" as spaces.
/// Reports a choice longer than its row.
std::string lay_out_choice(const ChoiceSource& choice, int slot,
                           const PageGeometry& geometry, Diagnostics& out);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_PAGE_LAYOUT_H_
