// The story's rules: what a page is and how the game finds it, written once
// for the procedures (page_loop.cc, page_content.cc, page_io.cc) and for
// every story tool, which must play a story exactly as the game does.
//
//   search   a destination is found by story id alone, among the page index
//            records, from the record after the current page to the end of
//            the file and then again from its first record (the page loop's
//            passes); the episode starts from the first record
//   keys     a page's text and choice records are those whose columns 1-4
//            (episode digit, story id) equal its page index record's
//   text     the first matching text record; without one the text area
//            keeps the last record the scan read
//   slots    every slot starts empty (998); a matching choice record fills
//            the slot its number names, the last record for a slot winning;
//            a number outside 1-4 names no slot and stops the game
//   endings  destination 999 ends the episode; it is won when the page text
//            holds no "GAME OVER", counted in two digits that stay at 99
//            rather than wrap to a won 00
#ifndef KEP_STORY_STORY_RULES_H_
#define KEP_STORY_STORY_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "state/copy_rules.h"
#include "state/game_state.h"

namespace kep {

/// A destination that leaves its slot empty: choosing it shows the page
/// again.
inline constexpr int kEmptySlotDestination = 998;
/// A destination that ends the episode.
inline constexpr int kEndOfEpisode = 999;
/// The highest GAME OVER count the two-digit count field holds.
inline constexpr unsigned kMaxGameOverCount = 99;

/// What choosing a destination does.
enum class Destination { kEmptySlot, kEnding, kPage };

/// A destination field's meaning: 998 and 999 by their value, anything
/// else (digits or not) names a page by its story id.
inline Destination destination_of(const char (&destination)[3]) {
  int value = digits_value(destination);
  if (value == kEmptySlotDestination) return Destination::kEmptySlot;
  if (value == kEndOfEpisode) return Destination::kEnding;
  return Destination::kPage;
}

/// The search: whether a page index record is the page the story id names.
/// The story id alone is compared; the record's episode digit is not.
inline bool names_page(const WsStory& record, const char (&story_id)[3]) {
  return same_chars(record.ws_story_id, story_id);
}

/// The key of a page, text or choice record: its columns 1-4, the episode
/// digit and the story id.
inline std::string_view page_key(const WsStory& r) {
  return {r.ws_story_episode, 4};
}
inline std::string_view page_key(const WsStoryText& r) {
  return {r.ws_story_text_episode, 4};
}
inline std::string_view page_key(const WsStoryChoice& r) {
  return {r.ws_story_choice_episode, 4};
}
static_assert(offsetof(WsStory, ws_story_id) == 1);
static_assert(offsetof(WsStoryText, ws_story_text_id) == 1);
static_assert(offsetof(WsStoryChoice, ws_story_choice_id) == 1);

/// Whether a text or choice record with this episode digit and story id
/// belongs to the page: the story id is compared first, then the digit.
inline bool belongs_to_page(const WsStory& page, const char (&episode)[1],
                            const char (&story_id)[3]) {
  return same_chars(story_id, page.ws_story_id) &&
         same_chars(episode, page.ws_story_episode);
}

/// The slot (1-4) a choice record fills, or 0 when its number names none.
inline int choice_slot(const WsStoryChoice& record) {
  int n = digits_value(record.ws_story_choice_number);
  return n >= 1 && n <= 4 ? n : 0;
}

/// Occurrences of "GAME OVER" in a page text, none overlapping, as the
/// two-digit count holds them: at most 99.
unsigned game_over_count(const char (&body)[1000]);

/// Whether an ending taken on a page with this text is won.
inline bool ending_won(const char (&body)[1000]) {
  return game_over_count(body) == 0;
}

}  // namespace kep

#endif  // KEP_STORY_STORY_RULES_H_
