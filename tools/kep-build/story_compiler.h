// From story sources to the game's four data files.
//
// Parses every source, checks that the episodes and the names hold
// together, gives each named page its three-digit id, lays every page out
// with the story page's geometry, checks each ending against the game's own
// rule, and writes the records, remembering for each record the place in the
// source it came from so that findings about the records can be reported
// there.
//
// Ids: a page's fixed id is its own. A named page gets the lowest free id
// of its episode's hundred (episode 1: 100-199, ..., episode 4: 400-499) in
// source order, so adding pages at the end of an episode never moves the
// ids of those before; when an episode's hundred is full, the pages go on
// from 500 up to 997, then from 001 up to 099. While watching, ids kept
// from the last build come first (see compile_story).
#ifndef KEP_TOOLS_KEP_BUILD_STORY_COMPILER_H_
#define KEP_TOOLS_KEP_BUILD_STORY_COMPILER_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "build_diagnostics.h"
#include "common/data_files.h"
#include "source_text.h"
#include "spelling.h"
#include "story/page_geometry.h"
#include "story_source.h"

namespace kep::build {

using tools::data_file_name;
using tools::kChoiceFile;
using tools::kDataFiles;
using tools::kPageFile;
using tools::kStartFile;
using tools::kTextFile;

struct CompiledPage {
  int episode = 0;                        // index into CompiledStory::episodes
  int page = 0;                           // index into that episode's pages
  std::string text;                       // the whole text field
  std::vector<std::string> choices;       // "1) ..." in slot order
  std::vector<std::string> destinations;  // three digits each, 999 = end
};

struct CompiledStory {
  std::vector<EpisodeSource> episodes;  // by episode digit
  std::vector<CompiledPage> pages;      // in the page index file's order
  std::vector<int> starts;  // by episode: the start page's index, -1 unknown
  std::string files[kDataFiles];  // each file's whole content
  /// For each file, the source of each of its lines (0-based).
  std::vector<Location> sources[kDataFiles];

  const PageSource& source_of(const CompiledPage& p) const {
    return episodes[tools::idx(p.episode)].pages[tools::idx(p.page)];
  }
};

/// The ids a story's named pages had: (episode digit, name) -> id.
using PageIds = std::map<std::pair<int, std::string>, std::string>;

/// The ids of the named pages of `story`.
PageIds page_ids(const CompiledStory& story);

/// Compiles `sources`. The files are complete only when `out` holds no
/// error afterwards. With `kept` (the ids of an earlier build, while
/// watching), a named page keeps the id it had there when no fixed id has
/// taken it, and a new page takes an id that no page had there: so a game
/// left open on the earlier build finds the same pages under the same ids.
CompiledStory compile_story(const std::vector<SourceText>& sources,
                            const PageGeometry& geometry, Diagnostics& out,
                            const PageIds* kept = nullptr);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_STORY_COMPILER_H_
