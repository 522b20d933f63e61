#include "state/game_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "state/copy_rules.h"

namespace kep {
namespace {

std::string chars(const void* p, std::size_t n) {
  return std::string(static_cast<const char*>(p), n);
}

// A field the constructor forgets keeps whatever the memory held, and shows
// on a screen or goes into a trace line or a key comparison as such. The
// record is built over memory filled with a byte no field may hold (twice,
// so a field that happens to match one fill is caught by the other), and
// every byte of every field must then be printable.
TEST(GameState, ConstructionLeavesNoFieldUnset) {
  for (const int fill : {0x00, 0xff}) {
    alignas(GameState) unsigned char memory[sizeof(GameState)];
    std::memset(memory, fill, sizeof memory);
    // The fill must reach memory before the record's life starts there.
    asm volatile("" : : "r"(memory) : "memory");
    const GameState* ws = new (memory) GameState;
    EXPECT_EQ(ws->return_code, 0);
    const char* first = ws->ws_echo_command;
    const char* end = reinterpret_cast<const char*>(&ws->ws_story_choice + 1);
    for (const char* c = first; c < end; ++c)
      EXPECT_TRUE(*c >= ' ' && *c <= '~')
          << "fill " << fill << ": byte " << (c - first)
          << " after return_code is unset";
    ws->~GameState();
  }
}

TEST(GameState, PageIndexRecordIntoStoryBlanksEverySlot) {
  GameState ws;
  move_text(reinterpret_cast<char*>(&ws.ws_story), sizeof ws.ws_story, "2017",
            4);
  EXPECT_EQ(chars(ws.ws_story.ws_story_episode, 1), "2");
  EXPECT_EQ(chars(ws.ws_story.ws_story_id, 3), "017");
  EXPECT_EQ(chars(ws.ws_story.ws_choice, 1032), std::string(1032, ' '));
}

TEST(CopyRules, NumbersAndText) {
  char id[3];
  move_number(id, 7);
  EXPECT_EQ(chars(id, 3), "007");
  EXPECT_EQ(digits_value(id), 7);
  move_number(id, 1234);  // a digits field keeps its low digits
  EXPECT_EQ(chars(id, 3), "234");
  char odd[3] = {'1', ' ', '2'};
  EXPECT_EQ(digits_value(odd), -1);

  char message[255];
  move_text(message, "Found choice");
  EXPECT_EQ(chars(message, 255), "Found choice" + std::string(243, ' '));
  char small[4];
  move_text(small, "truncated");
  EXPECT_EQ(chars(small, 4), "trun");
}

}  // namespace
}  // namespace kep
