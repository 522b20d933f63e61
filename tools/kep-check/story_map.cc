#include "story_map.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/run_stop.h"
#include "play_rules.h"

namespace kep::check {

namespace {

// A DOT string: a line feed in `text` becomes a line break of the label,
// quotes and backslashes are escaped, and other bytes that are not printable
// ASCII show as "?", as on the page.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += (c < ' ' || c > '~') ? '?' : c;
  }
  return out + "\"";
}

// The first words of the text a page shows, "..." when there are more.
std::string first_words(const char* body, std::size_t size) {
  std::string words;
  int count = 0;
  std::size_t i = 0;
  while (i < size) {
    while (i < size && body[i] == ' ') ++i;
    if (i == size) break;
    if (count == kMapWords) return words + " ...";
    std::size_t begin = i;
    while (i < size && body[i] != ' ') ++i;
    if (count++ > 0) words += ' ';
    words.append(body + begin, i - begin);
  }
  return words;
}

// A choice's text without its trailing spaces.
std::string trimmed(const char* text, std::size_t size) {
  while (size > 0 && text[size - 1] == ' ') --size;
  return std::string(text, size);
}

bool all_digits(std::string_view chars) {
  for (char c : chars)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string node(int state) { return "page_" + std::to_string(state + 1); }

// Reads `path` and hands the records on the lines wanted to `take`.
template <typename Take>
void read_lines(const std::string& path, std::size_t length, int folder,
                const std::unordered_map<std::uint32_t, std::string>& wanted,
                Take take) {
  if (wanted.empty()) return;
  RecordFile file(path, length);
  (void)read_records(
      file,
      [&](const RecordFile& f) {
        auto it = wanted.find(static_cast<std::uint32_t>(f.line_number()));
        if (it != wanted.end()) take(it->first, f.record());
      },
      folder);
}

class MapWriter {
 public:
  MapWriter(const StoryModel& story, const StoryWalk& walk, std::ostream& out,
            int episode, const PageNames* names)
      : story_(story),
        walk_(walk),
        out_(out),
        episode_(episode),
        names_(names) {}

  void write() {
    std::vector<int> drawn;
    for (int i = 0; i < story_.states(); ++i)
      if (is_drawn(i)) drawn.push_back(i);
    read_words(drawn);

    out_ << "digraph story {\n"
         << "  node [shape=box, fontname=\"monospace\", fontsize=10];\n"
         << "  edge [fontname=\"monospace\", fontsize=10];\n";
    // One cluster per episode digit, in digit order.
    std::map<char, std::vector<int>> clusters;
    for (int state : drawn) clusters[story_.key(state)[0]].push_back(state);
    int number = 0;
    for (const auto& [digit, states] : clusters) {
      // A page whose episode column is not a digit still has a cluster.
      ++number;
      std::string name = digit >= '0' && digit <= '9'
                             ? std::string("episode_") + digit
                             : "other_" + std::to_string(number);
      out_ << "  subgraph cluster_" << name << " {\n"
           << "    label=" << quoted("Episode " + std::string(1, digit))
           << ";\n";
      for (int state : states) write_page(state);
      out_ << "  }\n";
    }
    write_missing(drawn);
    write_starts();
    for (int state : drawn) write_choices(state);
    write_legend();
    out_ << "}\n";
  }

 private:
  // Records whose columns 1-4 are not all digits match nothing; they are
  // drawn only if a destination of the same characters reaches them.
  bool is_drawn(int state) const {
    if (episode_ != 0) return walk_.reached_in(episode_, state);
    return walk_.reached(state) || all_digits(story_.key(state));
  }

  bool shows_start(int e) const { return episode_ == 0 || episode_ == e; }

  // The first words of the texts shown and the texts of the choices drawn.
  void read_words(const std::vector<int>& drawn) {
    for (int state : drawn) {
      std::uint32_t text = shown_text_line(story_, state);
      if (text != 0) words_[text];
      // Until read: what a record changed since the check shows.
      if (story_.facts(state).bad_line != 0)
        choices_[story_.facts(state).bad_line] = "????";
      for (std::uint32_t line : story_.facts(state).slot_line)
        if (line != 0) choices_[line] = "????";
    }
    read_lines(story_.paths[kTextFile], story_.record_lengths[kTextFile],
               story_.folder_fd(), words_,
               [&](std::uint32_t line, const char* r) {
                 words_[line] = first_words(r + 4, kTextBodyLength);
               });
    read_lines(story_.paths[kChoiceFile], story_.record_lengths[kChoiceFile],
               story_.folder_fd(), choices_,
               [&](std::uint32_t line, const char* r) {
                 // Destination and number, then the text.
                 choices_[line] =
                     std::string(r + 4, 4) + trimmed(r + 8, kChoiceTextLength);
               });
  }

  void write_page(int state) {
    const PageFacts& page = story_.facts(state);
    std::string label = page_label(state);
    std::uint32_t text = shown_text_line(story_, state);
    if (text != 0) label += "\n" + words_[text];
    std::string style;
    if (!walk_.reached(state)) {
      label += "\n(never reached)";
      style = ", style=dashed, color=grey, fontcolor=grey";
    } else if (page.bad_line != 0) {
      label += "\nstops: choice number " +
               report_text(choices_[page.bad_line].c_str() + 3, 1);
      style = ", color=red, fontcolor=red";
    } else if (!walk_.can_take_a_choice(state)) {
      label += "\nstuck: no choice";
      style = ", color=red, fontcolor=red";
    }
    out_ << "    " << node(state) << " [label=" << quoted(label) << style
         << "];\n";
    if (walk_.has_ending(state)) {
      // One ending node per page: won or lost is decided by its text.
      if (ending_won(story_, state))
        out_ << "    " << node(state)
             << "_end [label=\"won\", shape=doublecircle, color=darkgreen, "
                "fontcolor=darkgreen];\n";
      else
        out_ << "    " << node(state)
             << "_end [label=\"lost\", shape=octagon, color=black];\n";
    }
  }

  // "104", or as the front end names its pages: "crate (104)".
  std::string page_label(int state) const {
    const std::string key = story_.key(state);
    PageRef page;
    std::copy(key.begin(), key.begin() + 4, page.key);
    return names_ != nullptr ? names_->node(page) : PageNames().node(page);
  }

  void write_starts() {
    for (int e = 1; e <= 4; ++e) {
      if (!shows_start(e)) continue;
      const EpisodeWalk& episode = walk_.episode(e);
      std::string start = "start_" + std::to_string(e);
      out_ << "  " << start << " [label=\"episode " << e
           << " start\", shape=plaintext];\n";
      if (episode.start_state != kNone)
        out_ << "  " << start << " -> " << node(episode.start_state) << ";\n";
      else
        out_ << "  " << start << " -> "
             << missing(report_text(story_.starts[e - 1].id, 3))
             << " [color=red, style=dashed];\n";
    }
  }

  // The choice's text as the edge's tooltip, on the line and its label.
  std::string tooltip(std::uint32_t line) {
    std::string text = quoted(choices_[line].substr(4));
    return ", tooltip=" + text + ", labeltooltip=" + text;
  }

  void write_choices(int state) {
    const PageFacts& page = story_.facts(state);
    for (int n = 1; n <= 4; ++n) {
      int to = walk_.target(state, n);
      if (to == kSlotEmpty) continue;
      std::uint32_t line = page.slot_line[n - 1];
      out_ << "  ";
      if (to == kSlotEnding) {
        out_ << node(state) << " -> " << node(state) << "_end [label=\"" << n
             << "\"" << tooltip(line) << "];\n";
      } else if (to == kSlotMissing) {
        out_ << node(state) << " -> "
             << missing(report_text(choices_[line].c_str(), 3)) << " [label=\""
             << n << "\", color=red, fontcolor=red, style=dashed"
             << tooltip(line) << "];\n";
      } else {
        out_ << node(state) << " -> " << node(to) << " [label=\"" << n << "\""
             << tooltip(line) << "];\n";
      }
    }
  }

  // The nodes of destinations no page index record carries, one per id.
  void write_missing(const std::vector<int>& drawn) {
    for (int e = 1; e <= 4; ++e)
      if (shows_start(e) && walk_.episode(e).start_state == kNone)
        declare_missing(report_text(story_.starts[e - 1].id, 3));
    for (int state : drawn)
      for (int n = 1; n <= 4; ++n)
        if (walk_.target(state, n) == kSlotMissing)
          declare_missing(report_text(
              choices_[story_.facts(state).slot_line[n - 1]].c_str(), 3));
  }

  void declare_missing(const std::string& id) {
    auto [it, is_new] = missing_.try_emplace(
        id, "missing_" + std::to_string(missing_.size() + 1));
    if (is_new)
      out_ << "  " << it->second << " [label=" << quoted(id + "\nmissing")
           << ", color=red, fontcolor=red, style=dashed];\n";
  }

  const std::string& missing(const std::string& id) const {
    return missing_.at(id);
  }

  void write_legend() {
    out_ << "  subgraph cluster_legend {\n"
         << "    label=\"Legend\";\n"
         << "    legend_page [label=\""
         << (names_ != nullptr ? "name (id)" : "id")
         << "\\nfirst words of the page\"];\n"
         << "    legend_won [label=\"won\", shape=doublecircle, "
            "color=darkgreen, fontcolor=darkgreen];\n"
         << "    legend_lost [label=\"lost\", shape=octagon, color=black];\n"
         << "    legend_stop [label=\"the game stops\\nor the player is "
            "stuck\", color=red, fontcolor=red];\n"
         << "    legend_missing [label=\"id\\nmissing\", color=red, "
            "fontcolor=red, style=dashed];\n"
         << "    legend_unreached [label=\"never reached\", style=dashed, "
            "color=grey, fontcolor=grey];\n"
         << "    legend_page -> legend_won [label=\"slot\", "
            "tooltip=\"the choice's text\"];\n"
         << "  }\n";
  }

  const StoryModel& story_;
  const StoryWalk& walk_;
  std::ostream& out_;
  int episode_;
  const PageNames* names_;
  std::unordered_map<std::uint32_t, std::string> words_;    // by text line
  std::unordered_map<std::uint32_t, std::string> choices_;  // by choice line
  std::map<std::string, std::string> missing_;
};

}  // namespace

void write_map(const StoryModel& story, const StoryWalk& walk,
               std::ostream& out, int episode, const PageNames* names) {
  MapWriter(story, walk, out, episode, names).write();
}

}  // namespace kep::check
