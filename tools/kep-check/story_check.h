// kep-check's findings about a data directory: errors where the game stops,
// hangs or traps the player, warnings where the story is legal but probably
// not what its author meant; and a short summary of each episode's play.
// See kep-check(1) for the full list.
//
// Findings are made in print order (by file, then line) and handed to a
// sink as they are made, so a story of millions of records is checked
// without holding its findings. Those that quote a record read its file
// again.
#ifndef KEP_TOOLS_KEP_CHECK_STORY_CHECK_H_
#define KEP_TOOLS_KEP_CHECK_STORY_CHECK_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/finding.h"
#include "play_rules.h"
#include "story_findings.h"
#include "story_model.h"
#include "story_walk.h"

namespace kep::check {

using tools::FindingList;
using tools::FindingSink;

struct CheckResult {
  StoryModel story;
  std::optional<StoryWalk> walk;  // only when all four files could be read
  FindingList findings;
};

/// Reads the story files of `dir`, checks every record and plays every
/// episode; the findings are kept in the result.
CheckResult check_story(std::string_view dir,
                        FileSystem& fs = real_file_system());

/// Makes every finding about `story` (played in `walk`, when all four files
/// could be read) and hands each to `sink` in print order.
void report_findings(const StoryModel& story, const StoryWalk* walk,
                     FindingSink& sink);

/// Whether episode `e` (1-4) is left out of the story: no start record and
/// no page index record of its digit.
bool episode_is_empty(const StoryModel& story, const StoryWalk& walk, int e);

/// The summary of each episode's play, a few lines each:
///   episode 1: 30 pages reached from page 001
///     won endings (2): 012, 027
///     lost endings (3): 005, 019, 022
///     choices back to an earlier page (4): 014 -> 003 (choice 2), ...
std::vector<std::string> summary_lines(const StoryModel& story,
                                       const StoryWalk& walk);

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_CHECK_H_
