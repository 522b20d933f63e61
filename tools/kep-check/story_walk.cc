#include "story_walk.h"

#include <deque>
#include <string_view>
#include <unordered_map>

#include "base/run_stop.h"
#include "state/copy_rules.h"
#include "story/story_rules.h"

namespace kep::check {

namespace {

std::string_view id_of(const PageRecord& page) { return {page.ws_story_id, 3}; }

class Lookups {
 public:
  explicit Lookups(const StoryModel& story) {
    for (int i = 0; i < static_cast<int>(story.texts.size()); ++i)
      first_text_.try_emplace(page_key(story.texts[i].record), i);
    for (int i = 0; i < static_cast<int>(story.choices.size()); ++i)
      choices_[page_key(story.choices[i].record)].push_back(i);
  }

  int first_text(std::string_view key) const {
    auto it = first_text_.find(key);
    return it == first_text_.end() ? kNone : it->second;
  }

  const std::vector<int>& choices(std::string_view key) const {
    static const std::vector<int> kNoChoices;
    auto it = choices_.find(key);
    return it == choices_.end() ? kNoChoices : it->second;
  }

 private:
  std::unordered_map<std::string_view, int> first_text_;
  std::unordered_map<std::string_view, std::vector<int>> choices_;
};

PageSearch page_search(const StoryModel& story) {
  std::vector<std::string_view> ids;
  ids.reserve(story.pages.size());
  for (const PageRecord& page : story.pages) ids.push_back(id_of(page));
  return PageSearch(ids);
}

// What the game makes of the page index record at `state`, by the story's
// rules over the records held in memory.
PageState page_state(const StoryModel& story, const Lookups& lookups,
                     const PageSearch& search, int state) {
  std::string_view key = story.pages[state].key();
  PageState s;

  s.own_text = lookups.first_text(key);
  s.shown_text = shown_text(s.own_text, static_cast<int>(story.texts.size()));
  s.ending_won =
      s.shown_text == kNone ||
      ending_won(story.texts[s.shown_text].record.ws_story_text_body);

  // The game stops at the first record that names no slot.
  for (int c : lookups.choices(key)) {
    int n = choice_slot(story.choices[c].record);
    if (n == 0) {
      if (s.bad_choice == kNone) s.bad_choice = c;
      continue;
    }
    s.slots[n - 1].choice = c;
  }
  for (Slot& slot : s.slots) {
    if (slot.choice == kNone) continue;
    const char(&dest)[3] =
        story.choices[slot.choice].record.ws_story_choice_destination;
    switch (destination_of(dest)) {
      case Destination::kEmptySlot: slot.kind = SlotKind::kEmpty; break;
      case Destination::kEnding: slot.kind = SlotKind::kEnding; break;
      case Destination::kPage:
        slot.target = search.find_after(std::string_view(dest, 3), state);
        slot.kind = slot.target == kNone ? SlotKind::kMissing : SlotKind::kPage;
        break;
    }
  }
  return s;
}

void walk_episode(const StoryModel& story, const StoryWalk& walk, int episode,
                  EpisodeWalk& e) {
  const std::size_t n = story.pages.size();
  e.reached.assign(n, false);
  e.parent.assign(n, kNone);
  e.parent_slot.assign(n, 0);

  // The last start record of the episode decides the start id; without
  // one the page loop looks for 000.
  const char digit = static_cast<char>('0' + episode);
  for (int i = 0; i < static_cast<int>(story.starts.size()); ++i)
    if (story.starts[i].record.ws_story_start_episode[0] == digit)
      e.start_record = i;
  if (e.start_record != kNone)
    move_field(e.start_id,
               story.starts[e.start_record].record.ws_story_start_id);
  e.start_page = walk.search.find_from(std::string_view(e.start_id, 3), 0);
  if (e.start_page == kNone) return;

  std::deque<int> queue{e.start_page};
  e.reached[e.start_page] = true;
  while (!queue.empty()) {
    int state = queue.front();
    queue.pop_front();
    const PageState& s = walk.pages[state];
    if (s.bad_choice != kNone) continue;  // the game stops on this page
    for (int slot = 0; slot < 4; ++slot) {
      const Slot& to = s.slots[slot];
      if (to.kind == SlotKind::kEnding) {
        e.can_end = true;
        if (s.ending_won) e.can_win = true;
      }
      if (to.kind != SlotKind::kPage || e.reached[to.target]) continue;
      e.reached[to.target] = true;
      e.parent[to.target] = state;
      e.parent_slot[to.target] = slot + 1;
      queue.push_back(to.target);
    }
  }
}

// A state can end when it offers an ending, or when the game stops on it or
// on one of its choices (an error of its own, so not also a trap), or when
// a state it leads to can end.
std::vector<bool> states_that_can_end(const StoryWalk& walk) {
  const std::size_t n = walk.pages.size();
  std::vector<std::vector<int>> leads_here(n);
  std::vector<bool> can_end(n, false);
  std::deque<int> queue;
  for (std::size_t i = 0; i < n; ++i) {
    const PageState& s = walk.pages[i];
    bool ends = s.bad_choice != kNone;
    for (const Slot& slot : s.slots) {
      if (slot.kind == SlotKind::kEnding || slot.kind == SlotKind::kMissing)
        ends = true;
      if (slot.kind == SlotKind::kPage)
        leads_here[slot.target].push_back(static_cast<int>(i));
    }
    if (ends) {
      can_end[i] = true;
      queue.push_back(static_cast<int>(i));
    }
  }
  while (!queue.empty()) {
    int state = queue.front();
    queue.pop_front();
    for (int from : leads_here[state]) {
      if (can_end[from]) continue;
      can_end[from] = true;
      queue.push_back(from);
    }
  }
  return can_end;
}

}  // namespace

bool PageState::has_ending() const {
  for (const Slot& slot : slots)
    if (slot.kind == SlotKind::kEnding) return true;
  return false;
}

bool PageState::can_take_a_choice() const {
  for (const Slot& slot : slots)
    if (slot.kind != SlotKind::kEmpty) return true;
  return false;
}

StoryWalk walk_story(const StoryModel& story) {
  StoryWalk walk;
  Lookups lookups(story);
  walk.search = page_search(story);
  const int n = static_cast<int>(story.pages.size());
  walk.pages.reserve(n);
  for (int i = 0; i < n; ++i)
    walk.pages.push_back(page_state(story, lookups, walk.search, i));
  walk.reached.assign(n, false);
  for (int e = 1; e <= 4; ++e) {
    EpisodeWalk& episode = walk.episodes[e - 1];
    walk_episode(story, walk, e, episode);
    for (int i = 0; i < n; ++i)
      if (episode.reached[i]) walk.reached[i] = true;
  }
  walk.can_end = states_that_can_end(walk);
  return walk;
}

std::string path_to(const StoryModel& story, const EpisodeWalk& walk,
                    int state) {
  std::vector<int> trail;
  for (int s = state; s != kNone; s = walk.parent[s]) trail.push_back(s);
  std::string text;
  for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
    if (!text.empty()) text += " -> ";
    text += report_text(story.pages[*it].ws_story_id, 3);
    if (walk.parent[*it] != kNone)
      text += " (choice " + std::to_string(walk.parent_slot[*it]) + ")";
  }
  return text;
}

}  // namespace kep::check
