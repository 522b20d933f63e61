// The story's rules on their own: what a destination means, which slot a
// choice fills, how endings are counted, the search's wrap, and the page
// geometry measured from STORY-SCREEN.
#include "story/story_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "story/page_geometry.h"

namespace kep {
namespace {

// "9 8" is not all digits, so digits_value gives -1, which is neither 998 nor 999, and it names a
// page. The values 000 and 997 name pages too.
TEST(StoryRules, DestinationsAndSlots) {
  struct Case {
    const char* destination;
    Destination meaning;
  } cases[] = {{"998", Destination::kEmptySlot},
               {"999", Destination::kEnding},
               {"000", Destination::kPage},
               {"997", Destination::kPage},
               {"9 8", Destination::kPage}};
  for (const Case& c : cases) {
    char field[3];
    // Exactly three characters are copied, without the terminator, as a destination field holds.
    std::memcpy(field, c.destination, 3);
    EXPECT_EQ(destination_of(field), c.meaning) << c.destination;
  }
  // choice_slot reads only the number field, so the rest of the record is never set.
  WsStoryChoice choice;
  // The characters '0' and '5' are digits outside 1-4, while 'x' and space give -1. All four name
  // no slot, so the expected value is 0.
  for (char number : std::string("012345x ")) {
    choice.ws_story_choice_number[0] = number;
    int want = number >= '1' && number <= '4' ? number - '0' : 0;
    EXPECT_EQ(choice_slot(choice), want) << number;
  }
}

TEST(StoryRules, GameOverCountStaysAtNinetyNine) {
  struct Case {
    std::string text;
    unsigned count;
  } cases[] = {{"", 0},
               {"GAME OVER", 1},
               {"game over", 0},
               {"GAME OVERGAME OVER", 2},
               {std::string(991, ' ') + "GAME OVER", 1},  // ends at 1000
               {std::string(992, ' ') + "GAME OVER", 0},  // cut at 1000
               {[] {
                  std::string t;
                  // 111 copies of the 9-character words take 999 characters and give 111 matches,
                  // which is held at 99 and still counts as lost.
                  for (int i = 0; i < 111; ++i) t += "GAME OVER";
                  return t;
                }(),
                99}};
  for (const Case& c : cases) {
    char body[1000];
    // Short texts leave the rest of the body as spaces, as in a space-filled text record.
    std::memset(body, ' ', sizeof body);
    // The copy is cut at 1000 characters; the 1001-character case depends on this.
    std::memcpy(body, c.text.data(), std::min(c.text.size(), sizeof body));
    EXPECT_EQ(game_over_count(body), c.count) << c.text.substr(0, 20);
    EXPECT_EQ(ending_won(body), c.count == 0);
  }
}

TEST(PageGeometry, MeasuredFromTheStoryScreen) {
  const PageGeometry& g = page_geometry();
  EXPECT_EQ(g.text_start, (Cell{7, 19}));
  // The expected rows are 62 + 11 × 80 + 58 = 1000, so the last row starts at 1000 − 58 = 942.
  ASSERT_EQ(g.text_rows.size(), 13u);
  EXPECT_EQ(g.text_rows.front(), 62);
  EXPECT_EQ(g.text_rows[1], kScreenColumns);
  EXPECT_EQ(g.text_rows.back(), 58);
  EXPECT_EQ(std::accumulate(g.text_rows.begin(), g.text_rows.end(), 0), 1000);
  ASSERT_EQ(g.text_row_starts.size(), g.text_rows.size());
  EXPECT_EQ(g.text_row_starts[0], 0);
  EXPECT_EQ(g.text_row_starts[1], 62);
  EXPECT_EQ(g.text_row_starts.back(), 942);
  EXPECT_EQ(g.choice_row, 77);
}

}  // namespace
}  // namespace kep
