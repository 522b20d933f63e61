#include "story_walk.h"

#include <algorithm>

#include "base/run_stop.h"

namespace kep::check {

namespace {

// The first pages a shortened route shows, and the last.
constexpr int kHead = 6;
constexpr int kTail = 5;

// For every state and slot, the state its destination leads to, by the
// story's search (story/story_rules.h): from the record after the page,
// wrapping to the first record, so the target is the next record after the
// state carrying the id, or else the first record carrying it. One sweep from
// the last record to the first keeps, per id, the nearest record after the
// current one.
std::vector<std::int32_t> find_targets(const StoryModel& story) {
  const int n = story.states();
  std::vector<std::int32_t> first(idx(story.ids.size()), kNone);
  std::vector<std::int32_t> id_of(idx(n));
  for (int i = 0; i < n; ++i) {
    Key key = story.keys.key(story.page_key[idx(i)]);
    id_of[idx(i)] = story.ids.find(key & 0xffffff);
    if (first[idx(id_of[idx(i)])] == kNone) first[idx(id_of[idx(i)])] = i;
  }
  std::vector<std::int32_t> targets(static_cast<std::size_t>(n) * 4);
  std::vector<std::int32_t> next = first;  // after the last record: wrap
  for (int i = n - 1; i >= 0; --i) {
    const PageFacts& page = story.facts(i);
    for (int slot = 0; slot < 4; ++slot) {
      std::int32_t to = page.slot_to[slot];
      targets[idx(i * 4 + slot)] = to >= 0 ? next[idx(to)] : to;
    }
    next[idx(id_of[idx(i)])] = i;
  }
  return targets;
}

// The strongly connected parts of the graph of choices: two states share a
// number when each can be reached from the other, that is when a choice
// between them lies on a loop. Tarjan's search, kept on a stack of its own
// so that a story of any depth cannot overflow the call stack.
std::vector<std::int32_t> loop_parts(const std::vector<std::int32_t>& targets,
                                     int n) {
  std::vector<std::int32_t> part(idx(n), kNone);
  std::vector<std::int32_t> order(idx(n), kNone), low(idx(n), 0);
  std::vector<std::int32_t> open;  // states not yet given a part
  struct Frame {
    std::int32_t state;
    int slot;  // the next slot to follow, 0-4
  };
  std::vector<Frame> frames;
  std::int32_t next_order = 0, parts = 0;
  for (int root = 0; root < n; ++root) {
    if (order[idx(root)] != kNone) continue;
    frames.push_back({root, 0});
    order[idx(root)] = low[idx(root)] = next_order++;
    open.push_back(root);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.slot < 4) {
        std::int32_t to = targets[idx(f.state * 4 + f.slot++)];
        if (to < 0) continue;
        if (order[idx(to)] == kNone) {
          order[idx(to)] = low[idx(to)] = next_order++;
          open.push_back(to);
          frames.push_back({to, 0});
        } else if (part[idx(to)] == kNone) {
          low[idx(f.state)] = std::min(low[idx(f.state)], order[idx(to)]);
        }
        continue;
      }
      std::int32_t s = f.state;
      frames.pop_back();
      if (!frames.empty())
        low[idx(frames.back().state)] =
            std::min(low[idx(frames.back().state)], low[idx(s)]);
      if (low[idx(s)] != order[idx(s)]) continue;
      std::int32_t member;
      do {
        member = open.back();
        open.pop_back();
        part[idx(member)] = parts;
      } while (member != s);
      ++parts;
    }
  }
  return part;
}

}  // namespace

bool ending_won(const StoryModel& story, int state) {
  const PageFacts& page = story.facts(state);
  if (page.text_line != 0) return !page.text_lost;
  return story.last_text.line == 0 || !story.last_text.lost;
}

bool ending_text_other_case(const StoryModel& story, int state) {
  const PageFacts& page = story.facts(state);
  if (page.text_line != 0) return page.text_other_case;
  return story.last_text.line != 0 && story.last_text.other_case;
}

std::uint32_t shown_text_line(const StoryModel& story, int state) {
  const PageFacts& page = story.facts(state);
  return page.text_line != 0 ? page.text_line : story.last_text.line;
}

int StoryWalk::first_episode(int state) const {
  for (int e = 1; e <= 4; ++e)
    if (reached_in(e, state)) return e;
  return 0;
}

bool StoryWalk::can_take_a_choice(int state) const {
  for (int slot = 1; slot <= 4; ++slot)
    if (target(state, slot) != kSlotEmpty) return true;
  return false;
}

bool StoryWalk::has_ending(int state) const {
  for (int slot = 1; slot <= 4; ++slot)
    if (target(state, slot) == kSlotEnding) return true;
  return false;
}

StoryWalk::Route StoryWalk::route(int state) const {
  Route route;
  // The states from `to` back `count` steps, added in route order.
  auto run = [&](int to, int count) {
    std::ptrdiff_t begin = std::ssize(route.states);
    for (int s = to; s != kNone && count-- > 0; s = parent_[idx(s)]) {
      route.states.push_back(s);
      route.slots.push_back(parent_[idx(s)] == kNone ? 0
                                                     : parent_slot_[idx(s)]);
    }
    std::reverse(route.states.begin() + begin, route.states.end());
    std::reverse(route.slots.begin() + begin, route.slots.end());
  };
  int pages = depth_[idx(state)] + 1;
  if (pages <= kRouteShown) {
    run(state, pages);
    return route;
  }
  run(anchor_[idx(state)], kHead);
  route.left_out_after = kHead;
  route.left_out = pages - kHead - kTail;
  run(state, kTail);
  return route;
}

// The walk in its three phases: which states can end, found backwards;
// each episode breadth first from its start; and where traps begin.
class StoryWalker {
 public:
  explicit StoryWalker(const StoryModel& story)
      : story_(story), n_(story.states()) {}

  StoryWalk walk() {
    walk_.targets_ = find_targets(story_);
    walk_.flags_.assign(idx(n_), 0);
    find_endable();
    // Which choices lie on a loop: only those are listed as going back.
    part_ = loop_parts(walk_.targets_, n_);
    // The arrays of the routes are made only now, after the search
    // backwards has given back its memory.
    walk_.parent_.assign(idx(n_), kNone);
    walk_.parent_slot_.assign(idx(n_), 0);
    walk_.depth_.assign(idx(n_), 0);
    walk_.anchor_.assign(idx(n_), kNone);
    depth_.assign(idx(n_), 0);
    queue_.reserve(idx(n_));
    for (int e = 1; e <= 4; ++e) walk_episode(e);
    std::vector<std::int32_t>().swap(depth_);
    std::vector<std::int32_t>().swap(queue_);
    mark_trap_entries();
    return std::move(walk_);
  }

 private:
  // States that can end: an ending, a stop of the game on the page or on
  // one of its choices (an error of its own, so not also a trap), or a state
  // they lead to that can end. Found backwards over the choices, with the
  // states that lead to each state listed once.
  void find_endable() {
    std::vector<std::int32_t> first_from(idx(n_ + 1), 0);
    for (std::int32_t to : walk_.targets_)
      if (to >= 0) ++first_from[idx(to + 1)];
    for (int i = 0; i < n_; ++i) first_from[idx(i + 1)] += first_from[idx(i)];
    // Filling moves each state's start to its end; shifting puts it back.
    std::vector<std::int32_t> from(idx(first_from[idx(n_)]));
    for (int i = 0; i < n_; ++i)
      for (int slot = 1; slot <= 4; ++slot) {
        int to = walk_.target(i, slot);
        if (to >= 0) from[idx(first_from[idx(to)]++)] = i;
      }
    for (int i = n_; i > 0; --i) first_from[idx(i)] = first_from[idx(i - 1)];
    first_from[0] = 0;
    std::vector<std::int32_t> stack = endings();
    for (int s : stack) walk_.flags_[idx(s)] |= StoryWalk::kCanEnd;
    while (!stack.empty()) {
      int s = stack.back();
      stack.pop_back();
      for (int k = first_from[idx(s)]; k < first_from[idx(s + 1)]; ++k) {
        int f = from[idx(k)];
        if (walk_.can_end(f)) continue;
        walk_.flags_[idx(f)] |= StoryWalk::kCanEnd;
        stack.push_back(f);
      }
    }
  }

  // The states that end by themselves: an ending, or a stop of the game.
  std::vector<std::int32_t> endings() const {
    std::vector<std::int32_t> ends;
    for (int i = 0; i < n_; ++i) {
      bool end = story_.facts(i).bad_line != 0;
      for (int slot = 1; slot <= 4; ++slot) {
        int to = walk_.target(i, slot);
        end = end || to == kSlotEnding || to == kSlotMissing;
      }
      if (end) ends.push_back(i);
    }
    return ends;
  }

  // Episode `e` breadth first. A state first reached in an earlier episode
  // keeps the route of that episode: every state behind it was reached
  // there too, so the routes kept never mix episodes.
  void walk_episode(int e) {
    EpisodeWalk& episode = walk_.episodes_[e - 1];
    const StartFacts& start = story_.starts[e - 1];
    int id = story_.ids.find(key_of(start.id, 3));
    if (id == kNone) return;
    // The first pass reads from the first record.
    for (int i = 0; i < n_; ++i)
      if ((story_.keys.key(story_.page_key[idx(i)]) & 0xffffff) ==
          story_.ids.key(id)) {
        episode.start_state = i;
        break;
      }
    queue_.clear();
    reach(e, episode.start_state, kNone, 0);
    for (std::size_t at = 0; at < queue_.size(); ++at) {
      int s = queue_[at];
      if (story_.facts(s).bad_line != 0) continue;  // the game stops here
      if (follow_choices(e, s)) count_ending(episode, s);
    }
    episode.reached = static_cast<int>(queue_.size());
  }

  void reach(int e, int s, int from, int slot) {
    bool first = !walk_.reached(s);
    walk_.flags_[idx(s)] |= static_cast<std::uint8_t>(1 << (e - 1));
    depth_[idx(s)] = from == kNone ? 0 : depth_[idx(from)] + 1;
    queue_.push_back(s);
    if (!first) return;
    walk_.parent_[idx(s)] = from;
    walk_.parent_slot_[idx(s)] = static_cast<std::uint8_t>(slot);
    walk_.depth_[idx(s)] = depth_[idx(s)];
    walk_.anchor_[idx(s)] =
        depth_[idx(s)] < kHead ? s : walk_.anchor_[idx(from)];
  }

  // Reaches what the choices of `s` lead to in episode `e`, and lists the
  // choices that go back; whether one of them ends the episode.
  bool follow_choices(int e, int s) {
    EpisodeWalk& episode = walk_.episodes_[e - 1];
    bool ends = false;
    for (int slot = 1; slot <= 4; ++slot) {
      int to = walk_.target(s, slot);
      if (to == kSlotEnding) ends = true;
      if (to < 0) continue;
      if (!walk_.reached_in(e, to)) {
        reach(e, to, s, slot);
      } else if (depth_[idx(to)] <= depth_[idx(s)] &&
                 part_[idx(to)] == part_[idx(s)]) {
        // Back to a page no further from the start, from which the player
        // can come round to this one again: a loop.
        if (episode.back.size() < kListedChoices)
          episode.back.push_back({s, slot, to});
        ++episode.back_count;
      }
    }
    return ends;
  }

  void count_ending(EpisodeWalk& episode, int s) {
    episode.can_end = true;
    bool won = ending_won(story_, s);
    episode.can_win = episode.can_win || won;
    std::vector<int>& list = won ? episode.won : episode.lost;
    if (list.size() < kListed) list.push_back(s);
    ++(won ? episode.won_count : episode.lost_count);
  }

  // Where traps begin: only the way in is reported, not every state behind.
  void mark_trap_entries() {
    for (int i = 0; i < n_; ++i) {
      if (!walk_.reached(i) || !walk_.can_end(i)) continue;
      for (int slot = 1; slot <= 4; ++slot) {
        int to = walk_.target(i, slot);
        if (to >= 0 && !walk_.can_end(to))
          walk_.flags_[idx(to)] |= StoryWalk::kTrapEntry;
      }
    }
  }

  const StoryModel& story_;
  const int n_;
  StoryWalk walk_;
  std::vector<std::int32_t> part_;   // each state's loop part
  std::vector<std::int32_t> queue_;  // the episode's states, breadth first
  std::vector<std::int32_t> depth_;  // in the episode being walked
};

StoryWalk walk_story(const StoryModel& story) {
  return StoryWalker(story).walk();
}

}  // namespace kep::check
