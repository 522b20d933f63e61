#include "story_compiler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/text.h"
#include "page_layout.h"
#include "spelling.h"
#include "state/game_state.h"
#include "story/story_rules.h"
#include "story_parser.h"

namespace kep::build {

namespace {

constexpr const char* kEndId = "999";

class Compiler {
 public:
  Compiler(const PageGeometry& geometry, Diagnostics& out, const PageIds* kept)
      : geometry_(geometry), out_(out), kept_(kept) {}

  CompiledStory run(const std::vector<SourceText>& sources);

 private:
  void check_episodes();
  void index_pages();
  void assign_ids();
  // The ids no page may take as a new one: fixed ids, the game's own and,
  // while watching, those of the last build, which named pages keep.
  std::vector<bool> ids_taken();
  // Says once that no id is left for the page at `where`.
  void say_no_id_left(Location where, bool& said);
  void resolve(EpisodeSource& e, int episode);
  // The page that `reference` (a name or an id) names in episode `episode`,
  // or -1 after reporting why there is none.
  int find(int episode, const std::string& reference, Location at,
           const char* what);
  // Whether `reference` names a page of another episode than `episode`
  // (this is reported, when both episodes have their numbers).
  bool in_other_episode(int episode, const std::string& reference, Location at,
                        const char* what);
  // Reports that `reference` names no page of `episode`.
  void no_such_page(int episode, const std::string& reference, Location at,
                    const char* what);
  void compile_page(int episode, int page);
  void check_ending(const PageSource& page, const std::string& text);
  void write_records();

  const PageGeometry& geometry_;
  Diagnostics& out_;
  const PageIds* kept_;  // the last build's ids, while watching
  CompiledStory story_;
  // Per episode (index into story_.episodes): name -> page, id -> page.
  std::vector<std::map<std::string, int>> names_;
  std::vector<std::map<std::string, int>> ids_;
  // Every fixed id in the build: id -> (episode, page).
  std::map<std::string, std::pair<int, int>> fixed_;
  // Start page of each episode, -1 when unknown.
  std::vector<int> starts_;
};

CompiledStory Compiler::run(const std::vector<SourceText>& sources) {
  for (const SourceText& s : sources) parse_story(s, story_.episodes, out_);
  check_episodes();
  index_pages();
  assign_ids();
  starts_.assign(story_.episodes.size(), -1);
  for (std::size_t e = 0; e < story_.episodes.size(); ++e)
    resolve(story_.episodes[e], static_cast<int>(e));
  for (std::size_t e = 0; e < story_.episodes.size(); ++e)
    for (std::size_t p = 0; p < story_.episodes[e].pages.size(); ++p)
      compile_page(static_cast<int>(e), static_cast<int>(p));
  if (out_.errors() == 0) write_records();
  story_.starts = starts_;
  return std::move(story_);
}

void Compiler::check_episodes() {
  std::vector<EpisodeSource>& all = story_.episodes;
  // Episodes whose number could not be read are reported already; their
  // pages are still checked, after the others.
  std::stable_sort(all.begin(), all.end(),
                   [](const EpisodeSource& a, const EpisodeSource& b) {
                     auto key = [](int d) { return d == 0 ? 9 : d; };
                     return key(a.digit) < key(b.digit);
                   });
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].pages.empty())
      out_.error(
          all[i].where,
          (all[i].digit == 0 ? std::string("the episode")
                             : "episode " + std::to_string(all[i].digit)) +
              " has no pages");
    if (i > 0 && all[i].digit != 0 && all[i].digit == all[i - 1].digit)
      Diagnostics::note(
          out_.error(all[i].where, "episode " + std::to_string(all[i].digit) +
                                       " is written twice"),
          all[i - 1].where, "first written here");
  }
}

void Compiler::index_pages() {
  const std::size_t n = story_.episodes.size();
  names_.assign(n, {});
  ids_.assign(n, {});
  for (std::size_t e = 0; e < n; ++e) {
    std::vector<PageSource>& pages = story_.episodes[e].pages;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const PageSource& page = pages[p];
      if (!page.name.empty()) {
        auto [it, fresh] =
            names_[e].try_emplace(page.name, static_cast<int>(p));
        if (!fresh)
          Diagnostics::note(
              out_.error(page.where,
                         "a second page named \"" + page.name +
                             "\" in episode " +
                             std::to_string(story_.episodes[e].digit)),
              pages[tools::idx(it->second)].where, "the first is here");
      }
      if (!page.fixed_id.empty()) {
        auto [it, fresh] = fixed_.try_emplace(
            page.fixed_id, std::pair(static_cast<int>(e), static_cast<int>(p)));
        if (!fresh)
          Diagnostics::note(
              out_.error(page.id_at, "page id " + page.fixed_id +
                                         " is given to two pages; ids are "
                                         "unique across all episodes"),
              story_.episodes[tools::idx(it->second.first)]
                  .pages[tools::idx(it->second.second)]
                  .id_at,
              "first given here");
      }
    }
  }
}

// The ids that new pages take, each once: the hundred of the page's
// episode first, then the overflow, 500-997 and then 001-099.
class FreeIds {
 public:
  explicit FreeIds(std::vector<bool> used) : used_(std::move(used)) {
    for (int id = 500; id <= 997; ++id) spare_.push_back(id);
    for (int id = 1; id <= 99; ++id) spare_.push_back(id);
  }

  // An id for a page of episode `digit` (9: a refused number), whose
  // hundred is searched from `next` on; -1 when none is left.
  int take(int digit, int& next) {
    while (digit <= 4 && next < digit * 100 + 100 && used_[tools::idx(next)])
      ++next;
    int id = -1;
    if (digit <= 4 && next < digit * 100 + 100) {
      id = next;
    } else {
      while (next_spare_ < spare_.size() &&
             used_[tools::idx(spare_[next_spare_])])
        ++next_spare_;
      if (next_spare_ < spare_.size()) id = spare_[next_spare_];
    }
    if (id >= 0) used_[tools::idx(id)] = true;
    return id;
  }

 private:
  std::vector<bool> used_;
  std::vector<int> spare_;
  std::size_t next_spare_ = 0;
};

std::vector<bool> Compiler::ids_taken() {
  std::vector<bool> used(1000, false);
  for (const auto& [id, where] : fixed_) used[tools::idx(std::stoi(id))] = true;
  used[0] = used[998] = used[999] = true;
  if (kept_ == nullptr) return used;
  // While watching, a named page keeps its id of the last build unless a
  // fixed id took it; and no new page takes an id of the last build, which
  // a game left open on it may still hold.
  for (EpisodeSource& episode : story_.episodes)
    for (PageSource& page : episode.pages) {
      if (!page.fixed_id.empty() || page.name.empty()) continue;
      auto it = kept_->find({episode.digit, page.name});
      if (it == kept_->end() || used[tools::idx(std::stoi(it->second))])
        continue;
      used[tools::idx(std::stoi(it->second))] = true;
      page.id = it->second;
    }
  for (const auto& [page, id] : *kept_) used[tools::idx(std::stoi(id))] = true;
  return used;
}

void Compiler::say_no_id_left(Location where, bool& said) {
  if (!said)
    out_.error(where,
               "no story id is left for this page: the game has 997 ids in "
               "all");
  said = true;
}

void Compiler::assign_ids() {
  FreeIds free(ids_taken());
  bool said_full = false;
  for (std::size_t e = 0; e < story_.episodes.size(); ++e) {
    EpisodeSource& episode = story_.episodes[e];
    int digit = episode.digit == 0 ? 9 : episode.digit;
    int next = digit * 100;
    for (PageSource& page : episode.pages) {
      if (!page.fixed_id.empty()) {
        page.id = page.fixed_id;
      } else if (page.id.empty()) {
        int id = free.take(digit, next);
        if (id < 0) say_no_id_left(page.where, said_full);
        char text[12];
        std::snprintf(text, sizeof text, "%03d", id < 0 ? 0 : id);
        page.id = text;
      }
      ids_[e].try_emplace(page.id,
                          static_cast<int>(&page - episode.pages.data()));
    }
  }
  // Pages the parser read past the most a story holds get no id either.
  for (const EpisodeSource& episode : story_.episodes)
    if (episode.first_dropped.file >= 0)
      say_no_id_left(episode.first_dropped, said_full);
}

int Compiler::find(int episode, const std::string& reference, Location at,
                   const char* what) {
  const EpisodeSource& e = story_.episodes[tools::idx(episode)];
  const auto& table = is_page_id(reference) ? ids_[tools::idx(episode)]
                                            : names_[tools::idx(episode)];
  if (auto it = table.find(reference); it != table.end()) return it->second;
  // A page past the most a story holds: said once where it was read.
  if (std::find(e.dropped.begin(), e.dropped.end(), page_key(reference)) !=
      e.dropped.end())
    return -1;
  if (!in_other_episode(episode, reference, at, what))
    no_such_page(episode, reference, at, what);
  return -1;
}

// An episode whose number was refused has that error: it is "this
// episode", and which episode a page of another belongs to cannot be told.
std::string episode_name(const EpisodeSource& e) {
  return e.digit == 0 ? "this episode" : "episode " + std::to_string(e.digit);
}

bool Compiler::in_other_episode(int episode, const std::string& reference,
                                Location at, const char* what) {
  const EpisodeSource& e = story_.episodes[tools::idx(episode)];
  bool by_id = is_page_id(reference);
  for (std::size_t other = 0; other < story_.episodes.size(); ++other) {
    if (static_cast<int>(other) == episode) continue;
    const auto& t = by_id ? ids_[other] : names_[other];
    auto it = t.find(reference);
    if (it == t.end()) continue;
    if (e.digit == 0 || story_.episodes[other].digit == 0) return true;
    const PageSource& page =
        story_.episodes[other].pages[tools::idx(it->second)];
    bool choice = std::string(what) == "the choice leads to";
    Diagnostics::note(
        out_.error(at, std::string(what) + " page " + page.label() +
                           ", which is in episode " +
                           std::to_string(story_.episodes[other].digit) +
                           (choice ? ": a choice leads only to pages of its "
                                     "own episode, "
                                   : ": an episode starts only at one of its "
                                     "own pages, in ") +
                           episode_name(e)),
        page.where, "page " + page.label() + " is here");
    return true;
  }
  return false;
}

void Compiler::no_such_page(int episode, const std::string& reference,
                            Location at, const char* what) {
  const EpisodeSource& e = story_.episodes[tools::idx(episode)];
  bool by_id = is_page_id(reference);
  std::vector<std::string> candidates;
  // "End" for "end": a slip in the word that ends the episode.
  if (!by_id && std::string(what) == "the choice leads to")
    candidates.push_back("end");
  for (const PageSource& page : e.pages) {
    if (by_id)
      candidates.push_back(page.id);
    else if (!page.name.empty())
      candidates.push_back(page.name);
  }
  std::string message =
      by_id ? "no page " + reference + " in " + episode_name(e)
            : "no page named \"" + reference + "\" in " + episode_name(e);
  std::string guess = closest_name(reference, candidates);
  if (!guess.empty())
    message += by_id ? "; did you mean " + guess + "?"
                     : "; did you mean \"" + guess + "\"?";
  out_.error(at, message);
}

void Compiler::resolve(EpisodeSource& e, int episode) {
  if (e.pages.empty()) return;
  if (e.start.empty()) {
    starts_[tools::idx(episode)] = 0;
  } else {
    starts_[tools::idx(episode)] =
        find(episode, e.start, e.start_at, "the episode starts at");
  }
  for (PageSource& page : e.pages) {
    bool ends = false;
    const ChoiceSource* first_end = nullptr;
    for (const ChoiceSource& c : page.choices) {
      if (c.destination == "end") {
        ends = true;
        if (!first_end) first_end = &c;
      } else if (!c.destination.empty()) {
        find(episode, c.destination, c.destination_at, "the choice leads to");
      }
    }
    // A page whose page line was refused has that error: its mark may not
    // have been read.
    if (page.refused) continue;
    if (ends && page.ending == Ending::kNone) {
      std::string name = page.name.empty() ? page.fixed_id : page.name;
      Diagnostics::note(
          out_.error(page.where,
                     "page " + page.label() +
                         " ends the episode but does not say how: write "
                         "\"page " +
                         name + " won\" or \"page " + name + " lost\""),
          first_end->destination_at, "the ending is chosen here");
    } else if (!ends && page.ending != Ending::kNone) {
      out_.warning(page.ending_at,
                   std::string("page ") + page.label() + " is marked " +
                       (page.ending == Ending::kWon ? "won" : "lost") +
                       " but has no choice that leads to \"end\": the mark "
                       "does nothing");
    }
  }
}

void Compiler::compile_page(int episode, int index) {
  const PageSource& page =
      story_.episodes[tools::idx(episode)].pages[tools::idx(index)];
  CompiledPage compiled;
  compiled.episode = episode;
  compiled.page = index;
  bool has_words = false;
  for (const Paragraph& p : page.paragraphs)
    for (const TextPart& part : p.parts) has_words |= !part.empty();
  if (!has_words)
    out_.warning(page.where, "page " + page.label() +
                                 " has no text: the player sees its choices "
                                 "under an empty page");
  int errors_before = out_.errors();
  compiled.text = lay_out_text(page, geometry_, out_);
  // A text that does not fit says nothing reliable about its ending.
  bool laid_out = out_.errors() == errors_before;
  int slot = 0;
  for (const ChoiceSource& c : page.choices) {
    compiled.choices.push_back(lay_out_choice(c, ++slot, geometry_, out_));
    std::string dest = "???";
    if (c.destination == "end") {
      dest = kEndId;
    } else if (!c.destination.empty()) {
      const auto& table = is_page_id(c.destination)
                              ? ids_[tools::idx(episode)]
                              : names_[tools::idx(episode)];
      if (auto it = table.find(c.destination); it != table.end())
        dest = story_.episodes[tools::idx(episode)]
                   .pages[tools::idx(it->second)]
                   .id;
    }
    compiled.destinations.push_back(dest);
  }
  if (laid_out) check_ending(page, compiled.text);
  story_.pages.push_back(std::move(compiled));
}

// Where a page's text says "game over" in any case: its words joined by
// spaces, a "~" read as the space it shows, searched as the game's rule
// reads a text; the word it starts in is where it is said.
struct GameOverSaid {
  bool said = false;
  Location at;
  std::string as;      // as written: "Game over", "GAME~OVER"
  bool exact = false;  // as the game looks for it, on one row or two
};

GameOverSaid game_over_said(const PageSource& page) {
  std::string joined, spelled;
  std::vector<Location> word_at;  // by character of `joined`
  for (const Paragraph& p : page.paragraphs)
    for (const TextPart& part : p.parts)
      for (std::size_t i = 0; i < part.size(); ++i) {
        std::string_view w = part.word(i);
        if (!joined.empty()) {
          joined += ' ';
          spelled += ' ';
          word_at.push_back(part.where_of(i));
        }
        spelled += w;
        for (char c : w) joined += c == '~' ? ' ' : c;
        word_at.insert(word_at.end(), w.size(), part.where_of(i));
      }
  GameOverSaid found;
  std::size_t at = tools::find_game_over(joined);
  if (at == std::string::npos) return found;
  found.said = true;
  found.at = word_at[at];
  found.as = spelled.substr(at, 9);
  found.exact = found.as == "GAME OVER" || found.as == "GAME~OVER";
  return found;
}

void Compiler::check_ending(const PageSource& page, const std::string& text) {
  if (page.ending == Ending::kNone || page.refused) return;
  WsStoryText record;
  std::memset(record.ws_story_text_body, ' ', sizeof record.ws_story_text_body);
  std::memcpy(record.ws_story_text_body, text.data(),
              std::min(text.size(), sizeof record.ws_story_text_body));
  bool lost = !ending_won(record.ws_story_text_body);
  if (page.ending == Ending::kWon && !lost) return;
  if (page.ending == Ending::kLost && lost) return;
  const GameOverSaid said = game_over_said(page);
  if (page.ending == Ending::kWon) {
    out_.error(said.said ? said.at : page.ending_at,
               "page " + page.label() +
                   " is marked won, but its text says \"GAME OVER\", so the "
                   "game counts the ending as lost");
    return;
  }
  Diagnostic& d = out_.error(
      page.ending_at, "page " + page.label() +
                          " is marked lost, but the game finds no \"GAME "
                          "OVER\" in its text, so it counts the ending as won");
  if (said.said && said.exact)
    Diagnostics::note(d, said.at,
                      "here the words fall on two screen rows, which the "
                      "game does not read as \"GAME OVER\": write "
                      "GAME~OVER to keep them on one row");
  else if (said.said)
    Diagnostics::note(d, said.at,
                      "written \"" + said.as +
                          "\" here: the game looks for \"GAME OVER\" in "
                          "capitals with one space");
}

void Compiler::write_records() {
  auto add = [&](int file, std::string record, Location from) {
    while (!record.empty() && record.back() == ' ') record.pop_back();
    story_.files[file] += record;
    story_.files[file] += '\n';
    story_.sources[file].push_back(from);
  };
  for (std::size_t e = 0; e < story_.episodes.size(); ++e) {
    const EpisodeSource& episode = story_.episodes[e];
    std::string digit = std::to_string(episode.digit);
    const PageSource& start = episode.pages[tools::idx(starts_[e])];
    add(kStartFile, digit + start.id,
        episode.start.empty() ? episode.where : episode.start_at);
  }
  for (const CompiledPage& p : story_.pages) {
    const EpisodeSource& episode = story_.episodes[tools::idx(p.episode)];
    const PageSource& page = episode.pages[tools::idx(p.page)];
    std::string key = std::to_string(episode.digit) + page.id;
    add(kPageFile, key, page.where);
    add(kTextFile, key + p.text, page.where);
  }
  for (const CompiledPage& p : story_.pages) {
    const EpisodeSource& episode = story_.episodes[tools::idx(p.episode)];
    const PageSource& page = episode.pages[tools::idx(p.page)];
    std::string key = std::to_string(episode.digit) + page.id;
    for (std::size_t slot = 0; slot < p.choices.size(); ++slot)
      add(kChoiceFile,
          key + p.destinations[slot] + std::to_string(slot + 1) +
              p.choices[slot],
          page.choices[slot].destination_at);
  }
}

}  // namespace

PageIds page_ids(const CompiledStory& story) {
  PageIds ids;
  for (const EpisodeSource& episode : story.episodes)
    for (const PageSource& page : episode.pages)
      if (!page.name.empty() && !page.id.empty())
        ids.try_emplace({episode.digit, page.name}, page.id);
  return ids;
}

CompiledStory compile_story(const std::vector<SourceText>& sources,
                            const PageGeometry& geometry, Diagnostics& out,
                            const PageIds* kept) {
  return Compiler(geometry, out, kept).run(sources);
}

}  // namespace kep::build
