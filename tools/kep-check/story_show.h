// --show EPISODE:ID: a page as the story page shows it, 80 columns by 40
// lines, drawn by the game's own layout of the story page from the records
// the game would load for it.
#ifndef KEP_TOOLS_KEP_CHECK_STORY_SHOW_H_
#define KEP_TOOLS_KEP_CHECK_STORY_SHOW_H_

#include <ostream>
#include <string>
#include <string_view>

#include "story_model.h"

namespace kep::check {

/// Columns 1-4 of the page index record that `page` ("1:001") names, or ""
/// when `page` is not an episode character, ":" and three id characters.
std::string show_key(std::string_view page);

/// Writes the page of the page index record whose columns 1-4 are `key` as
/// the 40 lines of the story page, trailing spaces cut. Returns false when
/// no page index record is `key`. REQUIRES: story.complete().
bool show_page(const StoryModel& story, std::string_view key,
               std::ostream& out);

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_SHOW_H_
