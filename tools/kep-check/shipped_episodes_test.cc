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
    std::set<int> pages, won, lost, slots_used;
    bool goes_back = false;
    for (int state = 0; state < result.story.states(); ++state) {
      if (!walk.reached_in(e, state)) continue;
      pages.insert(state);
      for (int n = 1; n <= 4; ++n) {
        int to = walk.target(state, n);
        if (to == kSlotEmpty) continue;
        slots_used.insert(n);
        if (to == kSlotEnding)
          (ending_won(result.story, state) ? won : lost).insert(state);
        if (to >= 0 && to <= state) goes_back = true;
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
