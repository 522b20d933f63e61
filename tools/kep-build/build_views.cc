#include "build_views.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "base/file_system.h"
#include "common/page_drawing.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "kep-check/story_map.h"

namespace kep::build {

// ---------------------------------------------------------------------------
// Findings of the story check, reported at the source: each record's line
// maps to the place in the source it came from, and pages are named as their
// author named them.

// Pages named as their authors named them.
check::PageNames authors_names(const CompiledStory& story) {
  std::map<std::string, std::string> names;  // id -> name
  for (const EpisodeSource& e : story.episodes)
    for (const PageSource& p : e.pages)
      if (!p.name.empty()) names[p.id] = p.name;
  return check::PageNames(std::move(names));
}

void report_check(const CompiledStory& story,
                  const std::vector<tools::Finding>& findings,
                  Diagnostics& out) {
  const check::PageNames names = authors_names(story);
  auto place = [&](const tools::Finding& f) -> Location {
    if (f.file < 0) return {};
    const std::vector<Location>& lines = story.sources[f.file];
    if (f.line >= 1 && f.line <= lines.size()) return lines[f.line - 1];
    if (!lines.empty()) return {lines.front().file, 0, 0};
    return {};
  };
  for (const tools::Finding& f : findings) {
    // An episode left out is one no source wrote: said of the build.
    Location where =
        f.kind == tools::FindingKind::kEpisodeLeftOut ? Location{} : place(f);
    Diagnostic& added =
        out.add(f.severity, where, check::finding_message(f, names));
    for (const tools::Finding& n : f.notes)
      Diagnostics::note(added, place(n), check::finding_message(n, names));
  }
}

Status write_named_map(FileSystem& fs, const CompiledStory& story,
                       const check::CheckResult& checked,
                       const Options& options, std::ostream& out) {
  if (!checked.walk)
    return Status::error(StatusCode::kBadData, options.map,
                         "the story files could not be read back");
  const check::PageNames names = authors_names(story);
  if (options.map == "-") {
    check::write_map(checked.story, *checked.walk, out, options.map_episode,
                     &names);
    return Status();
  }
  // Whole or not at all: a map cut short by a full disk never replaces the
  // last one.
  return tools::replace_file(fs, options.map, [&](std::ostream& map) {
    check::write_map(checked.story, *checked.walk, map, options.map_episode,
                     &names);
  });
}

// ---------------------------------------------------------------------------
// --show, --pages and the summary.

Status find_shown(const CompiledStory& story, const std::string& wanted,
                  const CompiledPage*& shown) {
  shown = nullptr;
  std::string name = wanted;
  int digit = 0;
  if (wanted.size() > 2 && wanted[1] == ':' && wanted[0] >= '1' &&
      wanted[0] <= '4') {
    digit = wanted[0] - '0';
    name = wanted.substr(2);
  }
  std::vector<const CompiledPage*> found;
  std::vector<std::string> names;
  for (const CompiledPage& p : story.pages) {
    const PageSource& page = story.source_of(p);
    int d = story.episodes[tools::idx(p.episode)].digit;
    if (digit != 0 && d != digit) continue;
    if (page.name == name || page.id == name) found.push_back(&p);
    if (!page.name.empty()) names.push_back(page.name);
  }
  if (found.size() == 1) {
    shown = found.front();
    return Status();
  }
  if (found.empty()) {
    std::string problem = "no page \"" + wanted + "\"";
    std::string guess = closest_name(name, names);
    if (!guess.empty()) problem += "; did you mean \"" + guess + "\"?";
    return Status::error(StatusCode::kNotFound, "", problem);
  }
  return Status::error(StatusCode::kUsage, "",
                       "\"" + wanted +
                           "\" names a page in more than one episode: "
                           "write EPISODE:" +
                           name + ", as 1:" + name);
}

namespace {

// The start record the story page shows: the file's last, whatever the
// episode of the page shown (`episode`).
void set_story_start(const CompiledStory& story, const EpisodeSource& episode,
                     GameState& ws) {
  const EpisodeSource* last_built = &episode;
  for (const EpisodeSource& e : story.episodes)
    if (!e.pages.empty()) last_built = &e;
  const EpisodeSource& last = *last_built;
  ws.ws_story_start.ws_story_start_episode[0] =
      static_cast<char>('0' + last.digit);
  const PageSource* start = &last.pages.front();
  for (const PageSource& candidate : last.pages)
    if (!last.start.empty() &&
        (candidate.name == last.start || candidate.id == last.start))
      start = &candidate;
  std::memcpy(ws.ws_story_start.ws_story_start_id, start->id.data(), 3);
}

// The records of page `p` of episode `digit`: its id, text and choices.
void set_page(const CompiledPage& p, const std::string& id, char digit,
              GameState& ws) {
  ws.ws_story.ws_story_episode[0] = digit;
  std::memcpy(ws.ws_story.ws_story_id, id.data(), 3);
  std::memcpy(ws.ws_current_story_id, id.data(), 3);
  WsStoryText& text = ws.ws_story_text;
  text.ws_story_text_episode[0] = digit;
  std::memcpy(text.ws_story_text_id, id.data(), 3);
  std::memset(text.ws_story_text_body, ' ', sizeof text.ws_story_text_body);
  std::memcpy(text.ws_story_text_body, p.text.data(),
              std::min(p.text.size(), sizeof text.ws_story_text_body));
  for (std::size_t slot = 0; slot < 4; ++slot) {
    WsChoice& c = ws.ws_story.ws_choice[slot];
    std::memset(c.ws_choice_text, ' ', sizeof c.ws_choice_text);
    if (slot < p.choices.size())
      std::memcpy(c.ws_choice_text, p.choices[slot].data(),
                  std::min(p.choices[slot].size(), sizeof c.ws_choice_text));
  }
}

}  // namespace

void show_page(const CompiledStory& story, const CompiledPage& p,
               std::ostream& out) {
  const EpisodeSource& episode = story.episodes[tools::idx(p.episode)];
  const PageSource& page = story.source_of(p);
  GameState ws;
  set_story_start(story, episode, ws);
  set_page(p, page.id, static_cast<char>('0' + episode.digit), ws);
  for (const std::string& line : tools::draw_story_page(ws))
    out << line << '\n';
  out << "\n";
  for (std::size_t slot = 0; slot < p.choices.size(); ++slot) {
    const ChoiceSource& c = page.choices[slot];
    out << "  " << slot + 1 << " -> "
        << (c.destination == "end"
                ? std::string(page.ending == Ending::kWon ? "end (won)"
                                                          : "end (lost)")
                : c.destination + " (" + p.destinations[slot] + ")")
        << '\n';
  }
}

namespace {

std::string label_list(const std::vector<std::string>& labels) {
  if (labels.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < labels.size(); ++i)
    text += (i ? ", " : "") + labels[i];
  return text;
}

// Words as a reader counts them: "~" joins two words on one row.
int words_in(std::string_view text) {
  int words = 0;
  bool in_word = false;
  for (char c : text) {
    bool part = c != ' ' && c != '~';
    if (part && !in_word) ++words;
    in_word = part;
  }
  return words;
}

}  // namespace

namespace {

// What a page uses of the story page: the rows of its text, the characters
// of the text field up to the last one written, and its words (text and
// choices).
struct PageUse {
  int rows = 0;
  int characters = 0;
  int words = 0;
};

PageUse page_use(const CompiledPage& p, const PageSource& page,
                 const PageGeometry& geometry) {
  PageUse use;
  std::size_t last = p.text.find_last_not_of(' ');
  use.characters = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
  const int rows = static_cast<int>(geometry.text_rows.size());
  while (use.rows < rows &&
         geometry.text_row_starts[tools::idx(use.rows)] < use.characters)
    ++use.rows;
  for (const Paragraph& para : page.paragraphs)
    for (const TextPart& part : para.parts)
      for (std::size_t w = 0; w < part.size(); ++w)
        use.words += words_in(part.word(w));
  for (const ChoiceSource& c : page.choices) use.words += words_in(c.text);
  return use;
}

// A table's rows, indented: names and ids to the left, numbers to the
// right.
void print_table(const std::vector<std::vector<std::string>>& table,
                 std::ostream& out) {
  std::size_t width[5] = {};
  for (const auto& row : table)
    for (std::size_t c = 0; c < row.size(); ++c)
      width[c] = std::max(width[c], row[c].size());
  for (const auto& row : table) {
    std::string line = "  ";
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::size_t pad = width[c] - row[c].size();
      line += c < 2 ? row[c] + std::string(pad, ' ')
                    : std::string(pad, ' ') + row[c];
      if (c + 1 < row.size()) line += "  ";
    }
    out << line << "\n";
  }
}

}  // namespace

// Every page of each episode with what it uses of the story page: rows of
// the text's rows, characters of the text field (up to its last one
// written), and its words (text and choices); then the episode's words.
void print_pages(const CompiledStory& story, const PageGeometry& geometry,
                 const Diagnostics& names, std::ostream& out) {
  const std::string rows = std::to_string(geometry.text_rows.size());
  int field = 0;
  for (int w : geometry.text_rows) field += w;
  for (std::size_t e = 0; e < story.episodes.size(); ++e) {
    const EpisodeSource& episode = story.episodes[e];
    std::vector<std::vector<std::string>> table = {
        {"page", "id", "rows", "characters", "words"}};
    int total = 0;
    for (const CompiledPage& p : story.pages) {
      if (p.episode != static_cast<int>(e)) continue;
      const PageSource& page = story.source_of(p);
      const PageUse use = page_use(p, page, geometry);
      total += use.words;
      table.push_back(
          {page.name.empty() ? "-" : page.name, page.id,
           std::to_string(use.rows) + "/" + rows,
           std::to_string(use.characters) + "/" + std::to_string(field),
           std::to_string(use.words)});
    }
    out << "episode " << episode.digit << " ("
        << names.file_name(episode.where.file)
        << "): " << counted(static_cast<int>(episode.pages.size()), "page")
        << ", " << counted(total, "word") << "\n";
    print_table(table, out);
  }
}

namespace {

// "crate (104)", or "104" for a page without a name.
std::string label(const PageSource& page) {
  return page.name.empty() ? page.id : page.name + " (" + page.id + ")";
}

// " and N more" when `count` is more than the `listed`; "" when not.
std::string and_more(int count, std::size_t listed) {
  const int more = count - static_cast<int>(listed);
  return more > 0 ? " and " + tools::with_commas(more) + " more" : "";
}

// The summary lines of one checked episode: its endings and its loops, its
// pages named as their authors named them.
class EpisodeSummary {
 public:
  EpisodeSummary(const CompiledStory& story, const check::CheckResult& checked,
                 std::ostream& out)
      : checked_(checked), authors_(authors_names(story)), out_(out) {
    for (const EpisodeSource& e : story.episodes)
      for (const PageSource& p : e.pages) by_id_.emplace(p.id, &p);
  }

  void print(const EpisodeSource& episode, const check::EpisodeWalk& walk) {
    std::set<std::string> reached;
    out_ << "  won endings (" << endings(walk.won, walk.won_count, reached)
         << "\n  lost endings (" << endings(walk.lost, walk.lost_count, reached)
         << '\n';
    // Past the endings listed, which were reached is not known by page.
    if (walk.won_count + walk.lost_count ==
        static_cast<int>(walk.won.size() + walk.lost.size()))
      print_unreached(episode, reached);
    if (walk.back_count > 0) print_loops(walk);
  }

 private:
  std::string page(int state) const {
    tools::PageRef ref;
    std::string key = checked_.story.key(state);
    std::copy(key.begin(), key.begin() + 4, ref.key);
    return authors_.node(ref);
  }

  // "N): a (100), b (101) and 3 more", ending pages that go on marked so.
  std::string endings(const std::vector<int>& states, int count,
                      std::set<std::string>& reached) const {
    std::vector<std::string> labels;
    for (int state : states) {
      std::string id = checked_.story.key(state).substr(1, 3);
      reached.insert(id);
      auto it = by_id_.find(id);
      bool goes_on = false;
      if (it != by_id_.end())
        for (const ChoiceSource& c : it->second->choices)
          goes_on |= c.destination != "end";
      labels.push_back(page(state) + (goes_on ? " (also goes on)" : ""));
    }
    return tools::with_commas(count) + "): " + label_list(labels) +
           and_more(count, states.size());
  }

  void print_unreached(const EpisodeSource& episode,
                       const std::set<std::string>& reached) {
    std::vector<std::string> unreached;
    for (const PageSource& p : episode.pages)
      if (p.ending != Ending::kNone && !reached.count(p.id))
        unreached.push_back(label(p));
    if (!unreached.empty())
      out_ << "  endings never reached (" << unreached.size()
           << "): " << label_list(unreached) << '\n';
  }

  // The loops the play found, named as the author named the pages.
  void print_loops(const check::EpisodeWalk& walk) {
    std::vector<std::string> back;
    for (const check::EpisodeWalk::Choice& c : walk.back)
      back.push_back(page(c.from) + " -> " + page(c.to) + " (choice " +
                     std::to_string(c.slot) + ")");
    const int not_listed = walk.back_count - static_cast<int>(walk.back.size());
    std::string more =
        not_listed > 0 ? " and " + std::to_string(not_listed) + " more" : "";
    out_ << "  choices back to an earlier page (" << walk.back_count
         << "): " << tools::printable(label_list(back)) << more << '\n';
  }

  const check::CheckResult& checked_;
  const check::PageNames authors_;
  std::ostream& out_;
  std::map<std::string, const PageSource*, std::less<>> by_id_;
};

}  // namespace

// A few lines per episode: what the author can check at a glance. The
// endings are those the play reaches, won or lost as the game decides them,
// as kep-check counts them; a page marked as an ending that no play reaches
// is listed apart. An ending whose page also has choices that go on says so.
void print_summary(const CompiledStory& story, const Diagnostics& names,
                   const check::CheckResult* checked, const std::string& output,
                   std::ostream& out) {
  std::optional<EpisodeSummary> summary;
  if (checked != nullptr && checked->walk)
    summary.emplace(story, *checked, out);
  for (std::size_t e = 0; e < story.episodes.size(); ++e) {
    const EpisodeSource& episode = story.episodes[e];
    out << "episode " << episode.digit << " ("
        << tools::printable(names.file_name(episode.where.file))
        << "): " << counted(static_cast<int>(episode.pages.size()), "page");
    if (story.starts[e] >= 0)
      out << " from " << label(episode.pages[tools::idx(story.starts[e])]);
    out << '\n';
    if (summary && episode.digit >= 1 && episode.digit <= 4)
      summary->print(episode, checked->walk->episode(episode.digit));
  }
  if (!output.empty()) out << "wrote " << tools::printable(output) << '\n';
}

}  // namespace kep::build
