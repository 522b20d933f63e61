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

PageSearch::PageSearch(const std::vector<std::string_view>& story_ids)
    : records_(static_cast<int>(story_ids.size())) {
  for (int i = 0; i < records_; ++i)
    positions_[std::string(story_ids[static_cast<std::size_t>(i)])].push_back(
        i);
}

int PageSearch::find_from(std::string_view story_id, int from) const {
  auto it = positions_.find(std::string(story_id));
  if (it == positions_.end()) return -1;
  for (int i : it->second)
    if (i >= from) return i;
  return it->second.front();
}

}  // namespace kep
