// The story's rules that take more than a line. See story_rules.h.
#include "story/story_rules.h"

#include <cstring>

namespace kep {

unsigned game_over_count(const char (&body)[1000]) {
  static constexpr char kWords[] = "GAME OVER";
  static constexpr std::size_t kLength = sizeof kWords - 1;
  unsigned count = 0;
  for (std::size_t at = 0; at + kLength <= sizeof body;) {
    if (std::memcmp(body + at, kWords, kLength) == 0) {
      ++count;
      at += kLength;
    } else {
      ++at;
    }
  }
  return count > kMaxGameOverCount ? kMaxGameOverCount : count;
}

}  // namespace kep
