// The parser of kep-story(5): reads source lines into episodes and pages,
// reporting every mistake it finds and going on after each one.
//
// Names are checked for their form here; whether a name or an id names a
// page, and which id a named page gets, is decided once all the files are
// read (story_compiler.h).
#ifndef KEP_TOOLS_KEP_BUILD_STORY_PARSER_H_
#define KEP_TOOLS_KEP_BUILD_STORY_PARSER_H_

#include <string_view>
#include <vector>

#include "build_diagnostics.h"
#include "source_text.h"
#include "story_source.h"

namespace kep::build {

/// Appends the episodes of `source` to `episodes`.
void parse_story(const SourceText& source, std::vector<EpisodeSource>& episodes,
                 Diagnostics& out);

/// A page name: a letter, then letters, digits, "-" and "_".
bool is_page_name(std::string_view token);
/// A page id as the data files write it: three digits.
bool is_page_id(std::string_view token);
/// Words a name cannot be, for they mean something where names stand.
bool is_reserved(std::string_view token);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_STORY_PARSER_H_
