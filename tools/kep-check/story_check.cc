#include "story_check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/run_stop.h"
#include "state/copy_rules.h"
#include "story/page_geometry.h"
#include "story/story_rules.h"

namespace kep::check {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view chars) {
  for (char c : chars)
    if (!is_digit(c)) return false;
  return true;
}

std::string shown(const char* chars, std::size_t n) {
  return report_text(chars, n);
}

// "page 012 (episode 1)" for a key of columns 1-4.
std::string page_name(std::string_view key) {
  return "page " + shown(key.data() + 1, 3) + " (episode " +
         shown(key.data(), 1) + ")";
}

std::string plural(long n, const char* what) {
  return with_commas(n) + " " + what + (n == 1 ? "" : "s");
}

constexpr const char* kLeadingZeros =
    "ids are written with leading zeros, as 007";

// Reads a file again, from its first record, handing each record and its
// line facts to `take`. A file that fails now was read before; what it
// holds from here on is not checked.
template <typename Take>
void each_record(const std::string& path, std::size_t length, Take take) {
  RecordFile file(path, length);
  (void)read_records(file, [&](const RecordFile& f) {
    take(f.record(), static_cast<std::uint32_t>(f.line_number()),
         f.line_length());
  });
}

}  // namespace

bool episode_is_empty(const StoryModel& story, const StoryWalk& walk, int e) {
  if (story.starts[e - 1].line != 0 || walk.episode(e).start_state != kNone)
    return false;
  const char digit = static_cast<char>('0' + e);
  for (int state = 0; state < story.states(); ++state)
    if (story.key(state)[0] == digit) return false;
  return true;
}

namespace {

class Reporter {
 public:
  Reporter(const StoryModel& story, const StoryWalk* walk, DiagnosticSink& sink)
      : story_(story), walk_(walk), sink_(sink) {}

  void report() {
    if (walk_) prepare();
    report_starts();
    report_pages();
    report_texts();
    report_choices();
  }

 private:
  Diagnostic make(Severity s, int file, std::uint32_t line, std::string text) {
    return Diagnostic{s, file, story_.paths[file], line, std::move(text), {}};
  }
  void warning(int file, std::uint32_t line, std::string text) {
    sink_.report(make(Severity::kWarning, file, line, std::move(text)));
  }
  void error(int file, std::uint32_t line, std::string text) {
    sink_.report(make(Severity::kError, file, line, std::move(text)));
  }
  // An error about a reached state, with the route that reaches it.
  void error_reached(int file, std::uint32_t line, std::string text,
                     int state) {
    Diagnostic d = make(Severity::kError, file, line, std::move(text));
    note_route(d, state);
    sink_.report(std::move(d));
  }
  void note_route(Diagnostic& d, int state) {
    int e = walk_->first_episode(state);
    if (e == 0) return;
    Diagnostics::note(d, story_.paths[kStartFile], story_.starts[e - 1].line,
                      "reached in episode " + std::to_string(e) + ": " +
                          walk_->route(story_, state));
  }

  void prepare();
  void report_starts();
  void report_episode(int e, std::uint32_t line);
  void report_pages();
  void report_texts();
  void report_choices();

  void check_line_length(int file, std::uint32_t line, std::size_t length);
  void check_key(int file, std::uint32_t line, std::string_view key);
  void check_shown_bytes(int file, std::uint32_t line, const char* text,
                         std::size_t length, std::size_t first_column,
                         const char* where);
  void check_text_wrap(std::uint32_t line, const char* body);
  void check_choice_length(std::uint32_t line, const char* text);
  void check_game_over_case(std::uint32_t line, const char* record);
  void check_choice(std::uint32_t line, const char* record);

  int page_key(const char* record) const {
    return story_.keys.find(key_of(record, 4));
  }

  const StoryModel& story_;
  const StoryWalk* walk_;
  DiagnosticSink& sink_;
  // By page key: the first reached state with it, and whether a reached
  // state with it offers an ending.
  std::vector<std::int32_t> first_reached_;
  std::vector<bool> ending_reached_;
  // The last text record is shown on reached pages without their own text;
  // the state that first shows it, and whether one of them offers an ending.
  int last_text_shown_ = kNone;
  bool last_text_ending_ = false;
};

void Reporter::prepare() {
  first_reached_.assign(story_.pages.size(), kNone);
  ending_reached_.assign(story_.pages.size(), false);
  for (int i = 0; i < story_.states(); ++i) {
    if (!walk_->reached(i)) continue;
    int k = story_.page_key[i];
    if (first_reached_[k] == kNone) first_reached_[k] = i;
    bool ending = walk_->has_ending(i) && story_.pages[k].bad_line == 0;
    if (ending) ending_reached_[k] = true;
    if (story_.pages[k].text_line == 0 && story_.last_text.line != 0) {
      if (last_text_shown_ == kNone) last_text_shown_ = i;
      if (ending) last_text_ending_ = true;
    }
  }
}

void Reporter::check_line_length(int file, std::uint32_t line,
                                 std::size_t length) {
  std::size_t record = story_.record_lengths[file];
  if (length <= record) return;
  warning(file, line,
          "line is " + std::to_string(length) +
              " characters long but the record is " + std::to_string(record) +
              ": the characters after column " + std::to_string(record) +
              " are cut");
}

// Columns 1-4 that no record can match (a start record's episode column,
// or a key no page index record has): said once, on the record.
void Reporter::check_key(int file, std::uint32_t line, std::string_view key) {
  if (key == "    ") {
    warning(file, line, "blank record: it matches nothing");
    return;
  }
  warning(file, line,
          "columns 1-4 \"" + shown(key.data(), key.size()) +
              "\" are not an episode digit and a three-digit id: the record "
              "matches nothing (" +
              kLeadingZeros + ")");
}

void Reporter::check_shown_bytes(int file, std::uint32_t line, const char* text,
                                 std::size_t length, std::size_t first_column,
                                 const char* where) {
  int count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= ' ' && c <= '~') continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return;
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X",
                static_cast<unsigned char>(text[first]));
  std::string more =
      count > 1 ? " (and " + plural(count - 1, "more byte") + ")" : "";
  warning(file, line,
          std::string("byte ") + byte + " in column " +
              std::to_string(first + first_column) +
              " is not printable ASCII: " + where + " shows it as \"?\"" +
              more);
}

// A word that runs over the end of a row of the page text: the first one
// is named with its two parts, and how many spaces before it would move it
// whole to the next row.
void Reporter::check_text_wrap(std::uint32_t line, const char* body) {
  const PageGeometry& page = page_geometry();
  const int size = static_cast<int>(kTextBodyLength);
  int splits = 0;
  std::string message;
  for (std::size_t row = 1; row < page.text_row_starts.size(); ++row) {
    const int at = page.text_row_starts[row];  // the first of row + 1
    if (body[at - 1] == ' ' || body[at] == ' ') continue;
    if (splits++ > 0) continue;
    int begin = at - 1, end = at;
    while (begin > 0 && body[begin - 1] != ' ') --begin;
    while (end < size && body[end] != ' ') ++end;
    std::string head = shown(body + begin, at - begin);
    std::string tail = shown(body + at, end - at);
    message = "the word \"" + head + tail + "\" is split over rows " +
              std::to_string(row) + " and " + std::to_string(row + 1) +
              " of the page text (\"" + head + "\" | \"" + tail + "\"): ";
    if (end - begin <= page.text_rows[row])
      message += plural(at - begin, "space") +
                 " before it would move it to row " + std::to_string(row + 1);
    else
      message += "it is longer than a row";
  }
  if (splits == 0) return;
  if (splits > 1) message += " (and " + plural(splits - 1, "more word") + ")";
  warning(kTextFile, line, message);
}

void Reporter::check_choice_length(std::uint32_t line, const char* text) {
  int length = static_cast<int>(kChoiceTextLength);
  while (length > 0 && text[length - 1] == ' ') --length;
  const int row = page_geometry().choice_row;
  if (length <= row) return;
  warning(kChoiceFile, line,
          "choice text is " + std::to_string(length) +
              " characters long: after " + std::to_string(row) +
              " it wraps to the start of the next line of the page");
}

void Reporter::report_starts() {
  if (!story_.readable[kStartFile]) {
    error(kStartFile, 0, story_.failures[kStartFile]);
    return;
  }
  // Whole-file findings first: episodes without a start record. A story
  // may leave an episode out altogether (no start record, no page): that
  // is a warning saying what a player meets who picks it.
  if (walk_)
    for (int e = 1; e <= 4; ++e) {
      if (story_.starts[e - 1].line != 0) continue;
      std::string name = "episode " + std::to_string(e);
      if (episode_is_empty(story_, *walk_, e)) {
        warning(kStartFile, 0,
                name +
                    " has no start record and no pages: the game's menu "
                    "still lists it, and picking it ends the game with \"" +
                    name + " has no start record\"");
        continue;
      }
      bool plays = walk_->episode(e).start_state != kNone;
      error(kStartFile, 0,
            name + " has no start record: " +
                (plays ? "choosing it starts at page 000"
                       : "choosing it stops the game"));
    }
  each_record(story_.paths[kStartFile], story_.record_lengths[kStartFile],
              [&](const char* r, std::uint32_t line, std::size_t length) {
                check_line_length(kStartFile, line, length);
                char episode = r[0];
                if (!is_digit(episode)) {
                  check_key(kStartFile, line, std::string_view(r, 4));
                  return;
                }
                if (episode < '1' || episode > '4') {
                  warning(kStartFile, line,
                          std::string("start record for episode ") + episode +
                              " is never used: the episodes are 1 to 4");
                  return;
                }
                const int e = episode - '0';
                const StartFacts& start = story_.starts[e - 1];
                if (start.line != line) {
                  warning(kStartFile, line,
                          "episode " + std::to_string(e) +
                              " has a later start record on line " +
                              std::to_string(start.line) +
                              ", which wins: this one is ignored");
                  return;
                }
                if (walk_) report_episode(e, line);
              });
}

void Reporter::report_episode(int e, std::uint32_t line) {
  const EpisodeWalk& episode = walk_->episode(e);
  std::string name = "episode " + std::to_string(e);
  std::string id = shown(story_.starts[e - 1].id, 3);
  if (episode.start_state == kNone) {
    error(kStartFile, line,
          name + " starts at page " + id +
              ", which no page index record carries: choosing it stops the "
              "game");
    return;
  }
  if (!walk_->can_end(episode.start_state)) {
    error(kStartFile, line,
          name +
              " can never end: no ending can be reached from its start "
              "page " +
              id);
    return;
  }
  // A won ending of episode 4 unlocks nothing new.
  if (e <= 3 && !episode.can_win)
    warning(kStartFile, line,
            name + " has no reachable won ending: " +
                (episode.can_end
                     ? "every ending it reaches shows \"GAME OVER\", so "
                     : "it reaches no ending at all, so ") +
                "it cannot unlock episode 4");
}

void Reporter::report_pages() {
  if (!story_.readable[kPageFile]) {
    error(kPageFile, 0, story_.failures[kPageFile]);
    return;
  }
  // The first record of each story id among those reported on.
  std::vector<std::int32_t> first_with_id;
  if (walk_) first_with_id.assign(story_.ids.size(), kNone);
  int i = 0;
  each_record(
      story_.paths[kPageFile], story_.record_lengths[kPageFile],
      [&](const char* r, std::uint32_t line, std::size_t length) {
        check_line_length(kPageFile, line, length);
        const int state = i++;
        std::string_view key(r, 4);
        bool reached =
            walk_ && state < story_.states() && walk_->reached(state);
        // A key that is not all digits matches only a start id or a
        // destination of the same characters: said when none reaches it.
        if (!all_digits(key) && !reached) {
          check_key(kPageFile, line, key);
          return;
        }
        if (!walk_ || state >= story_.states()) return;
        // The file is read again: a record changed since is not checked.
        int id = story_.ids.find(key_of(r + 1, 3));
        if (id == kNone ||
            key_of(r, 4) != story_.keys.key(story_.page_key[state]))
          return;
        std::int32_t& first = first_with_id[id];
        if (first == kNone)
          first = state;
        else
          warning(kPageFile, line,
                  "story id " + shown(r + 1, 3) + " is also on line " +
                      std::to_string(first + 1) +
                      ": the page loop takes whichever comes next after the "
                      "current page");
        if (!reached) {
          warning(
              kPageFile, line,
              page_name(key) + " is never reached from any episode's start");
          return;
        }
        const PageFacts& page = story_.facts(state);
        if (page.text_line == 0)
          warning(kPageFile, line,
                  page_name(key) + " has no text record: it shows " +
                      (story_.last_text.line == 0
                           ? std::string("no text")
                           : "the text of the last text record, line " +
                                 std::to_string(story_.last_text.line)));
        if (page.bad_line != 0) return;  // reported on the choice record
        if (!walk_->can_take_a_choice(state))
          error_reached(kPageFile, line,
                        page_name(key) +
                            " has no choice that can be taken: the player is "
                            "stuck on it",
                        state);
        else if (walk_->trap_entry(state))
          error_reached(kPageFile, line,
                        "no ending can be reached from " + page_name(key) +
                            ": the player is trapped once there",
                        state);
      });
}

// An ending page whose text says "Game over" or "game over": the game
// counts only "GAME OVER", so the ending is won.
void Reporter::check_game_over_case(std::uint32_t line, const char* record) {
  const char* body = record + 4;
  int k = page_key(record);
  bool own = k != kNone && story_.pages[k].text_line == line &&
             ending_reached_[k] && story_.pages[k].text_other_case;
  bool last = line == story_.last_text.line && last_text_ending_ &&
              story_.last_text.other_case;
  if (!own && !last) return;
  std::string_view text(body, kTextBodyLength);
  std::string words;
  for (std::size_t at = 0; at + 9 <= text.size() && words.empty(); ++at) {
    std::string lower(text.substr(at, 9));
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "game over" && text.substr(at, 9) != "GAME OVER")
      words = shown(body + at, 9);
  }
  std::string page = own ? page_name(std::string_view(record, 4))
                         : "a page without its own text";
  warning(kTextFile, line,
          "the ending on " + page + " is won: its text says \"" + words +
              "\", but only \"GAME OVER\" in capitals makes an ending lost");
}

void Reporter::report_texts() {
  if (!story_.readable[kTextFile]) {
    error(kTextFile, 0, story_.failures[kTextFile]);
    return;
  }
  each_record(story_.paths[kTextFile], story_.record_lengths[kTextFile],
              [&](const char* r, std::uint32_t line, std::size_t length) {
                std::string_view key(r, 4);
                int k = page_key(r);
                check_line_length(kTextFile, line, length);
                if (k == kNone && !all_digits(key))
                  check_key(kTextFile, line, key);
                check_shown_bytes(kTextFile, line, r + 4, kTextBodyLength, 5,
                                  "the page");
                check_text_wrap(line, r + 4);
                if (!walk_) return;
                check_game_over_case(line, r);
                // The last text record is shown on reached pages without their
                // own.
                if (line == story_.last_text.line && last_text_shown_ != kNone)
                  return;
                if (k != kNone && story_.pages[k].text_line != line) {
                  warning(kTextFile, line,
                          "the text of " + page_name(key) + " is on line " +
                              std::to_string(story_.pages[k].text_line) +
                              " already: this one is never shown");
                } else if (k == kNone && all_digits(key)) {
                  warning(kTextFile, line,
                          "text for " + page_name(key) +
                              " is never shown: no page index record is \"" +
                              shown(r, 4) + "\"");
                }
              });
}

void Reporter::check_choice(std::uint32_t line, const char* r) {
  std::string_view key(r, 4);
  int k = page_key(r);
  if (k == kNone) {
    if (all_digits(key))
      warning(kChoiceFile, line,
              "choice for " + page_name(key) +
                  " is never offered: no page index record is \"" +
                  shown(r, 4) + "\"");
    return;
  }
  const PageFacts& page = story_.pages[k];
  int reached = first_reached_[k];
  const char* number = r + 7;
  const char* dest = r + 4;
  int n = choice_slot(as_choice(r));
  std::string choice = "choice " + shown(number, 1) + " of " + page_name(key);

  if (n == 0) {
    std::string text = "choice number \"" + shown(number, 1) +
                       "\" is not 1-4: the game stops when it shows " +
                       page_name(key);
    if (reached == kNone)
      warning(kChoiceFile, line, text);
    else
      error_reached(kChoiceFile, line, text, reached);
    return;
  }
  if (page.slot_line[n - 1] != line) {
    warning(kChoiceFile, line,
            choice + " is set again on line " +
                std::to_string(page.slot_line[n - 1]) +
                ", which wins: this record is ignored");
    return;
  }
  if (n > 1 && page.slot_line[n - 2] == 0) {
    int gap = n - 1;
    while (gap > 1 && page.slot_line[gap - 2] == 0) --gap;
    std::string slots = gap == n - 1 ? "slot " + std::to_string(gap)
                                     : "slots " + std::to_string(gap) + "-" +
                                           std::to_string(n - 1);
    warning(
        kChoiceFile, line,
        choice + " comes after empty " + slots +
            ": the page shows an empty row there, and choosing " +
            (gap == n - 1 ? std::to_string(gap)
                          : std::to_string(gap) + "-" + std::to_string(n - 1)) +
            " shows the page again");
  }
  if (page.slot_to[n - 1] == kSlotEmpty) {
    warning(kChoiceFile, line,
            choice +
                " leads to 998, which marks an empty slot: it can never be "
                "taken");
    return;
  }
  if (page.slot_to[n - 1] != kSlotMissing) return;
  std::string text = choice + " leads to page " + shown(dest, 3) +
                     ", which no page index record carries: the game stops "
                     "when it is taken";
  if (!all_digits(std::string_view(dest, 3)))
    text += std::string(" (") + kLeadingZeros + ")";
  if (reached == kNone)
    warning(kChoiceFile, line, text);
  else
    error_reached(kChoiceFile, line, text, reached);
}

void Reporter::report_choices() {
  if (!story_.readable[kChoiceFile]) {
    error(kChoiceFile, 0, story_.failures[kChoiceFile]);
    return;
  }
  each_record(story_.paths[kChoiceFile], story_.record_lengths[kChoiceFile],
              [&](const char* r, std::uint32_t line, std::size_t length) {
                check_line_length(kChoiceFile, line, length);
                if (page_key(r) == kNone && !all_digits(std::string_view(r, 4)))
                  check_key(kChoiceFile, line, std::string_view(r, 4));
                check_shown_bytes(kChoiceFile, line, r + 8, kChoiceTextLength,
                                  9, "the choice");
                check_choice_length(line, r + 8);
                if (walk_) check_choice(line, r);
              });
}

// "012, 027" for the first states listed, with "and N more" after them.
std::string id_list(const StoryModel& story, const std::vector<int>& states,
                    int count) {
  std::string text;
  for (int s : states) {
    if (!text.empty()) text += ", ";
    text += report_text(story.key(s).c_str() + 1, 3);
  }
  if (count > static_cast<int>(states.size()))
    text += " and " + with_commas(count - static_cast<int>(states.size())) +
            " more";
  return text;
}

}  // namespace

void report_findings(const StoryModel& story, const StoryWalk* walk,
                     DiagnosticSink& sink) {
  Reporter(story, walk, sink).report();
}

std::vector<std::string> summary_lines(const StoryModel& story,
                                       const StoryWalk& walk) {
  std::vector<std::string> lines;
  for (int e = 1; e <= 4; ++e) {
    const EpisodeWalk& episode = walk.episode(e);
    std::string name = "episode " + std::to_string(e);
    if (episode_is_empty(story, walk, e)) {
      lines.push_back(name + ": none: no start record and no pages");
      continue;
    }
    if (episode.start_state == kNone) {
      lines.push_back(name + ": cannot be played: no page " +
                      report_text(story.starts[e - 1].id, 3) + " to start at");
      continue;
    }
    lines.push_back(name + ": " + plural(episode.reached, "page") +
                    " reached from page " +
                    report_text(story.key(episode.start_state).c_str() + 1, 3));
    // "(0): none" when there is none, as kep-build's summary says it.
    lines.push_back("  won endings (" + with_commas(episode.won_count) + "): " +
                    (episode.won_count > 0
                         ? id_list(story, episode.won, episode.won_count)
                         : "none"));
    lines.push_back("  lost endings (" + with_commas(episode.lost_count) +
                    "): " +
                    (episode.lost_count > 0
                         ? id_list(story, episode.lost, episode.lost_count)
                         : "none"));
    if (episode.back_count == 0) continue;
    std::string back;
    for (const EpisodeWalk::Choice& c : episode.back) {
      if (!back.empty()) back += ", ";
      back += report_text(story.key(c.from).c_str() + 1, 3) + " -> " +
              report_text(story.key(c.to).c_str() + 1, 3) + " (choice " +
              std::to_string(c.slot) + ")";
    }
    if (episode.back_count > static_cast<int>(episode.back.size()))
      back += " and " +
              with_commas(episode.back_count -
                          static_cast<int>(episode.back.size())) +
              " more";
    lines.push_back("  choices back to an earlier page (" +
                    with_commas(episode.back_count) + "): " + back);
  }
  return lines;
}

CheckResult check_story(std::string_view dir) {
  CheckResult result;
  result.story = read_story(dir);
  if (result.story.complete()) result.walk = walk_story(result.story);
  report_findings(result.story, result.walk ? &*result.walk : nullptr,
                  result.diagnostics);
  return result;
}

}  // namespace kep::check
