// What kep-check reads in records beyond the story's rules
// (story/story_rules.h), which it applies as the game does: the records as
// the game's work areas, and a "game over" the author may have meant.
#ifndef KEP_TOOLS_KEP_CHECK_PLAY_RULES_H_
#define KEP_TOOLS_KEP_CHECK_PLAY_RULES_H_

#include <cstddef>
#include <string_view>

#include "common/text.h"
#include "state/game_state.h"

namespace kep::check {

/// A text or choice record read by the reader, as its work area. The work
/// areas are character arrays only, so any record bytes are one.
inline const WsStoryText& as_text(const char* record) {
  return *reinterpret_cast<const WsStoryText*>(record);
}
inline const WsStoryChoice& as_choice(const char* record) {
  return *reinterpret_cast<const WsStoryChoice*>(record);
}

/// The page text of a text record, columns 5-1004.
inline constexpr std::size_t kTextBodyLength =
    sizeof(WsStoryText::ws_story_text_body);
/// The text of a choice record, columns 9-263.
inline constexpr std::size_t kChoiceTextLength =
    sizeof(WsStoryChoice::ws_story_choice_text);

/// "game over" in any mix of cases other than "GAME OVER", one space apart:
/// a lost ending the author may have meant, which the game counts as won.
inline bool holds_game_over_in_another_case(const char (&body)[1000]) {
  std::string_view text(body, sizeof body);
  for (std::size_t at = tools::find_game_over(text);
       at != std::string_view::npos; at = tools::find_game_over(text, at + 1))
    if (text.substr(at, 9) != "GAME OVER") return true;
  return false;
}

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_PLAY_RULES_H_
