// The story as the game plays it, by the story's rules (story/story_rules.h):
// a graph whose states are page index records (positions in the page index
// file), not story ids, because a destination is found by story id alone
// and the page's text and choices are then looked up under the key of the
// record found. Two records carrying one id are two states. A destination
// that no record carries leads nowhere: the game stops there ("no page with
// story id").
//
// Each episode starts at the first record carrying the start id of its last
// start record (000 when it has none) and is walked breadth first, every
// state once.
#ifndef KEP_TOOLS_KEP_CHECK_STORY_WALK_H_
#define KEP_TOOLS_KEP_CHECK_STORY_WALK_H_

#include <string>
#include <vector>

#include "story/story_rules.h"
#include "story_model.h"

namespace kep::check {

inline constexpr int kNone = -1;

enum class SlotKind {
  kEmpty,    // destination 998: the player cannot take it
  kEnding,   // destination 999
  kPage,     // leads to the state `target`
  kMissing,  // no page index record carries the destination: the game stops
};

struct Slot {
  SlotKind kind = SlotKind::kEmpty;
  int choice = kNone;  // the choice record that fills the slot, or none
  int target = kNone;  // for kPage
};

/// What the game makes of one page index record.
struct PageState {
  int own_text = kNone;     // first matching text record, or none
  int shown_text = kNone;   // the record whose text is shown, none = blanks
  bool ending_won = false;  // the text shown holds no "GAME OVER"
  int bad_choice = kNone;   // first matching choice record numbered outside 1-4
  Slot slots[4];

  bool has_ending() const;
  bool can_take_a_choice() const;  // some slot is not 998
};

struct EpisodeWalk {
  int start_record = kNone;  // last start record of the episode
  int start_page = kNone;    // the state the episode begins in
  char start_id[3] = {'0', '0', '0'};
  std::vector<bool> reached;  // by state
  // The breadth-first tree: how each reached state was first reached.
  std::vector<int> parent;       // state, kNone at the start
  std::vector<int> parent_slot;  // 1-4
  bool can_end = false;          // a reached state offers an ending
  bool can_win = false;          // a reached state offers a won ending
};

struct StoryWalk {
  PageSearch search;             // the page loop's search, over the index
  std::vector<PageState> pages;  // by state
  EpisodeWalk episodes[4];       // episodes 1-4
  std::vector<bool> reached;     // by any episode
  std::vector<bool> can_end;     // an ending, or a stop, can follow
};

/// Plays every episode of `story` exhaustively. REQUIRES: story.complete().
StoryWalk walk_story(const StoryModel& story);

/// "001 -> 005 (choice 2) -> 012 (choice 1)": how `walk` first reached
/// `state`.
std::string path_to(const StoryModel& story, const EpisodeWalk& walk,
                    int state);

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_WALK_H_
