// The story as the game plays it: a graph whose states are page index
// records (positions in the page index file), not story ids, because the
// page loop finds a destination by story id alone, searching from the record
// after the current page and wrapping to the first record, and then looks
// the page's text and choices up under the columns 1-4 of the record it
// found. Two records carrying one id are two states.
//
// From a state:
//   - the text shown is the first text record with the record's columns
//     1-4, or else the last record of the text file (or blanks when that
//     file is empty); an ending chosen on the page is won when that text
//     holds no "GAME OVER";
//   - slot n holds the last matching choice record with choice number n,
//     or nothing (destination 998); a matching record whose number is not
//     1-4 stops the game on this page;
//   - a destination other than 998 and 999 leads to the next record after
//     this one, wrapping, that carries the destination id, or to none: the
//     game then stops ("no page with story id").
//
// Each episode starts at the first record carrying the start id of its last
// start record (000 when it has none) and is walked breadth first, every
// state once, so the route kept to each state is a shortest one.
//
// Memory per page index record: 30 bytes kept (its four slots' targets,
// the route that first reached it, flags), and for a while up to 24 more
// (the states leading to it, while the states that can end are found; the
// search for loops), or 12 (the queue, depths and loops, while the episodes
// are walked).
#ifndef KEP_TOOLS_KEP_CHECK_STORY_WALK_H_
#define KEP_TOOLS_KEP_CHECK_STORY_WALK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "story_model.h"

namespace kep::check {

/// What an episode's play reaches, for the summary.
struct EpisodeWalk {
  int start_state = kNone;  // the state the episode begins in
  int reached = 0;          // states reached
  bool can_end = false;     // a reached state offers an ending
  bool can_win = false;     // a reached state offers a won ending
  // Reached states offering a won or a lost ending, in the order reached
  // (the first kListed), and how many there are.
  std::vector<int> won, lost;
  int won_count = 0, lost_count = 0;
  // Choices that close a loop: from a reached state to one no further from
  // the start (itself included) from which it can be reached again.
  struct Choice {
    int from, slot, to;  // slot 1-4
  };
  std::vector<Choice> back;  // the first kListedChoices
  int back_count = 0;
};

/// How many endings and loops an episode's summary names.
inline constexpr std::size_t kListed = 12;
inline constexpr std::size_t kListedChoices = 6;

class StoryWalk {
 public:
  /// Where slot `slot` (1-4) of `state` leads: a state, or a SlotTo code.
  int target(int state, int slot) const {
    return targets_[idx(state * 4 + slot - 1)];
  }
  bool reached(int state) const { return (flags_[idx(state)] & 0x0f) != 0; }
  bool reached_in(int episode, int state) const {
    return flags_[idx(state)] >> (episode - 1) & 1;
  }
  /// The first episode reaching `state`, or 0.
  int first_episode(int state) const;
  /// An ending, or a stop of the game, can follow `state`.
  bool can_end(int state) const { return flags_[idx(state)] & kCanEnd; }
  /// A reached state from which no ending can follow, entered from one
  /// from which an ending can: where a trap begins.
  bool trap_entry(int state) const { return flags_[idx(state)] & kTrapEntry; }
  bool can_take_a_choice(int state) const;
  bool has_ending(int state) const;

  const EpisodeWalk& episode(int e) const { return episodes_[e - 1]; }

  /// The route by which the first episode reaching `state` first reached
  /// it: its states from the start on, each with the slot taken to reach it
  /// (0 at the start). A route of more than kRouteShown pages keeps its
  /// first and last pages and counts those between.
  struct Route {
    std::vector<int> states;
    std::vector<int> slots;
    int left_out_after = 0;  // the pages kept before those left out
    long left_out = 0;       // 0: the whole route
  };
  Route route(int state) const;

  friend class StoryWalker;

 private:
  static constexpr std::uint8_t kCanEnd = 0x10;
  static constexpr std::uint8_t kTrapEntry = 0x20;

  std::vector<std::int32_t> targets_;  // 4 per state
  std::vector<std::int32_t> parent_;   // kNone at a start
  std::vector<std::uint8_t> parent_slot_;
  std::vector<std::int32_t> depth_;   // pages before it on its route
  std::vector<std::int32_t> anchor_;  // its route's page at depth kHead-1
  std::vector<std::uint8_t> flags_;   // bits 0-3 reached in episode 1-4
  EpisodeWalk episodes_[4];
};

/// How many pages a route shows at most, in full.
inline constexpr int kRouteShown = 12;

/// Whether an ending chosen on `state` is won: the text it shows holds no
/// "GAME OVER".
bool ending_won(const StoryModel& story, int state);
/// Whether that text holds "game over" in another case.
bool ending_text_other_case(const StoryModel& story, int state);
/// The line of the text record `state` shows, by the story's text rule
/// (story/story_rules.h): its own, else the file's last; 0 for blanks.
std::uint32_t shown_text_line(const StoryModel& story, int state);

/// Plays every episode of `story` exhaustively. REQUIRES: story.complete().
StoryWalk walk_story(const StoryModel& story);

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_WALK_H_
