// What the shipped episodes in data/ promise a player beyond being sound
// (kep-check's run over data/ guards that): each episode is long enough,
// can be won and lost more than one way, uses every choice slot and has a
// way back to a page stored earlier, and every won ending tells the player
// so (the game shows nothing else when an episode is won). Played by
// kep-check's own walk, so these are the pages the game would show.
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

// Players never see the unlock trace: the page must say it. Every won ending
// of episodes 1-3 may be the first the player wins, so each says that
// episode 4 is now open.
TEST(ShippedEpisodes, EveryWonEndingSaysSo) {
  CheckResult result = check_story(kShipped);
  ASSERT_TRUE(result.walk.has_value());
  const StoryWalk& walk = *result.walk;
  int won_endings = 0;
  for (int e = 1; e <= 4; ++e) {
    const EpisodeWalk& episode = walk.episodes[e - 1];
    for (int state = 0; state < static_cast<int>(walk.pages.size()); ++state) {
      const PageState& page = walk.pages[state];
      if (!episode.reached[state] || !page.has_ending() || !page.ending_won)
        continue;
      ASSERT_NE(page.shown_text, kNone);
      const auto& body = result.story.texts[page.shown_text].record;
      std::string text(body.ws_story_text_body, sizeof body.ws_story_text_body);
      SCOPED_TRACE(
          "episode " + std::to_string(e) + ", text line " +
          std::to_string(result.story.texts[page.shown_text].line.number));
      ++won_endings;
      EXPECT_NE(text.find("YOU HAVE WON"), std::string::npos);
      if (e <= 3) {
        EXPECT_NE(text.find("Episode 4, Topsyturvy, is now open"),
                  std::string::npos);
      }
    }
  }
  EXPECT_GE(won_endings, 8);
}

}  // namespace
}  // namespace kep::check
