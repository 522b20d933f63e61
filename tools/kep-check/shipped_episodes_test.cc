// What the shipped episodes in data/ promise a player beyond being sound
// (kep-check's run over data/ guards that): each episode is long enough,
// can be won and lost more than one way, uses every choice slot and has a
// way back to a page stored earlier. Played by kep-check's own walk, so
// these are the pages the game would show.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "story_check.h"

namespace kep::check {
namespace {

const std::string kShipped = std::string(KEP_SOURCE_DIR) + "/data";

TEST(ShippedEpisodes, EachEpisodeIsLongVariedAndCanBeWonAndLost) {
  CheckResult result = check_story(kShipped);
  ASSERT_TRUE(result.walk.has_value());
  const StoryWalk& walk = *result.walk;
  for (int e = 1; e <= 4; ++e) {
    SCOPED_TRACE("episode " + std::to_string(e));
    const EpisodeWalk& episode = walk.episodes[e - 1];
    std::set<int> pages, won, lost, slots_used;
    bool goes_back = false;
    for (int state = 0; state < static_cast<int>(walk.pages.size()); ++state) {
      if (!episode.reached[state]) continue;
      pages.insert(state);
      const PageState& page = walk.pages[state];
      for (int n = 1; n <= 4; ++n) {
        const Slot& slot = page.slots[n - 1];
        if (slot.kind == SlotKind::kEmpty) continue;
        slots_used.insert(n);
        if (slot.kind == SlotKind::kEnding)
          (page.ending_won ? won : lost).insert(state);
        if (slot.kind == SlotKind::kPage && slot.target <= state)
          goes_back = true;
      }
    }
    EXPECT_GE(pages.size(), 15u);
    EXPECT_GE(won.size(), 2u);
    EXPECT_GE(lost.size(), 2u);
    EXPECT_EQ(slots_used.size(), 4u) << "every choice slot used";
    EXPECT_TRUE(goes_back) << "a choice back to a page stored earlier";
  }
}

}  // namespace
}  // namespace kep::check
