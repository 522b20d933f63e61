#include "story_check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/run_stop.h"
#include "common/text.h"
#include "state/copy_rules.h"
#include "story/page_geometry.h"
#include "story/story_rules.h"
#include "story_findings.h"

namespace kep::check {

namespace {

using tools::all_digits;
using tools::find_game_over;
using tools::Severity;
using tools::with_commas;

std::string plural(long n, const char* what) { return tools::counted(n, what); }

PageRef page_ref(const char* key) {
  PageRef p;
  std::memcpy(p.key, key, 4);
  return p;
}

// Reads a file again, from its first record, handing each record and its
// line facts to `take`. A file that fails now was read before; what it
// holds from here on is not checked.
template <typename Take>
void each_record(const std::string& path, std::size_t length, int folder,
                 Take take) {
  RecordFile file(path, length);
  (void)read_records(
      file,
      [&](const RecordFile& f) {
        take(f.record(), static_cast<std::uint32_t>(f.line_number()),
             f.line_length());
      },
      folder);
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
  Reporter(const StoryModel& story, const StoryWalk* walk, FindingSink& sink)
      : story_(story), walk_(walk), sink_(sink) {}

  void report() {
    if (walk_) prepare();
    report_starts();
    report_pages();
    report_texts();
    report_choices();
  }

 private:
  // A finding of `kind`, as grave as the table of findings says.
  static Finding make(FindingKind kind, int file, std::uint32_t line) {
    Finding f;
    f.kind = kind;
    f.severity = facts_of(kind).severity;
    f.file = file;
    f.line = line;
    return f;
  }
  // A finding on `line` of `file`, about the page of record `r`.
  static Finding about_page(FindingKind kind, int file, std::uint32_t line,
                            const char* r) {
    Finding f = make(kind, file, line);
    f.pages = {page_ref(r)};
    return f;
  }
  void report(Finding f) { sink_.report(std::move(f)); }
  // An error about a reached state, with the route that reaches it.
  void report_reached(Finding f, int state) {
    note_route(f, state);
    report(std::move(f));
  }
  void note_route(Finding& f, int state) {
    int e = walk_->first_episode(state);
    if (e == 0) return;
    Finding note =
        make(FindingKind::kRoute, kStartFile, story_.starts[e - 1].line);
    note.episode = e;
    StoryWalk::Route route = walk_->route(state);
    for (int s : route.states) note.pages.push_back(state_page(s));
    note.numbers.assign(route.slots.begin(), route.slots.end());
    note.numbers.push_back(route.left_out_after);
    note.numbers.push_back(route.left_out);
    f.notes.push_back(std::move(note));
  }
  PageRef state_page(int state) const {
    return page_ref(story_.key(state).c_str());
  }

  void prepare();
  void unreadable(int file);
  void report_starts();
  // Episodes without a start record: left out, or missing their start.
  void report_missing_starts();
  void check_start(const char* record, std::uint32_t line, std::size_t length);
  void report_episode(int e, std::uint32_t line);
  void report_pages();
  void check_page(std::uint32_t line, const char* record, int state);
  void check_reached_page(std::uint32_t line, const char* record, int state);
  void report_texts();
  void report_choices();

  void check_line_length(int file, std::uint32_t line, std::size_t length);
  void check_key(int file, std::uint32_t line, std::string_view key);
  void check_shown_bytes(int file, std::uint32_t line, const char* text,
                         std::size_t length, std::size_t first_column);
  void check_text_wrap(std::uint32_t line, const char* body);
  void check_choice_length(std::uint32_t line, const char* text);
  void check_game_over_case(std::uint32_t line, const char* record);
  void check_choice(std::uint32_t line, const char* record);
  void report_stop(Finding f, int reached);
  void check_slot(std::uint32_t line, const char* record, const PageFacts& page,
                  int n, int reached);

  int page_key(const char* record) const {
    return story_.keys.find(key_of(record, 4));
  }

  const StoryModel& story_;
  const StoryWalk* walk_;
  FindingSink& sink_;
  // By page key: the first reached state with it, and whether a reached
  // state with it offers an ending.
  std::vector<std::int32_t> first_reached_;
  std::vector<bool> ending_reached_;
  // The last text record is shown on reached pages without their own text;
  // the state that first shows it, and whether one of them offers an ending.
  int last_text_shown_ = kNone;
  bool last_text_ending_ = false;
  // By story id: the first page index record among those reported on.
  std::vector<std::int32_t> first_with_id_;
};

void Reporter::prepare() {
  first_reached_.assign(story_.pages.size(), kNone);
  ending_reached_.assign(story_.pages.size(), false);
  for (int i = 0; i < story_.states(); ++i) {
    if (!walk_->reached(i)) continue;
    int k = story_.page_key[idx(i)];
    if (first_reached_[idx(k)] == kNone) first_reached_[idx(k)] = i;
    bool ending = walk_->has_ending(i) && story_.pages[idx(k)].bad_line == 0;
    if (ending) ending_reached_[idx(k)] = true;
    if (story_.pages[idx(k)].text_line == 0 && story_.last_text.line != 0) {
      if (last_text_shown_ == kNone) last_text_shown_ = i;
      if (ending) last_text_ending_ = true;
    }
  }
}

void Reporter::check_line_length(int file, std::uint32_t line,
                                 std::size_t length) {
  std::size_t record = story_.record_lengths[file];
  if (length <= record) return;
  Finding f = make(FindingKind::kLineTooLong, file, line);
  f.numbers = {static_cast<long>(length), static_cast<long>(record)};
  report(std::move(f));
}

// Columns 1-4 that no record can match (a start record's episode column,
// or a key no page index record has): said once, on the record.
void Reporter::check_key(int file, std::uint32_t line, std::string_view key) {
  if (key == "    ") {
    report(make(FindingKind::kBlankRecord, file, line));
    return;
  }
  Finding f = make(FindingKind::kBadKey, file, line);
  f.text = key;
  report(std::move(f));
}

void Reporter::check_shown_bytes(int file, std::uint32_t line, const char* text,
                                 std::size_t length, std::size_t first_column) {
  int count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= ' ' && c <= '~') continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return;
  Finding f = make(FindingKind::kNotPrintable, file, line);
  f.numbers = {static_cast<unsigned char>(text[first]),
               static_cast<long>(first + first_column), count - 1,
               file == kChoiceFile};
  report(std::move(f));
}

// A word that runs over the end of a row of the page text: the first one
// is named with its two parts, and how many spaces before it would move it
// whole to the next row.
void Reporter::check_text_wrap(std::uint32_t line, const char* body) {
  const PageGeometry& page = page_geometry();
  const int size = static_cast<int>(kTextBodyLength);
  int splits = 0;
  Finding f = make(FindingKind::kWordSplit, kTextFile, line);
  for (std::size_t row = 1; row < page.text_row_starts.size(); ++row) {
    const int at = page.text_row_starts[row];  // the first of row + 1
    if (body[at - 1] == ' ' || body[at] == ' ') continue;
    if (splits++ > 0) continue;
    int begin = at - 1, end = at;
    while (begin > 0 && body[begin - 1] != ' ') --begin;
    while (end < size && body[end] != ' ') ++end;
    f.text = report_text(body + begin, idx(at - begin)) + "|" +
             report_text(body + at, idx(end - at));
    f.numbers = {static_cast<long>(row),
                 end - begin <= page.text_rows[row] ? at - begin : 0, 0};
  }
  if (splits == 0) return;
  f.numbers[2] = splits - 1;
  report(std::move(f));
}

void Reporter::check_choice_length(std::uint32_t line, const char* text) {
  int length = static_cast<int>(kChoiceTextLength);
  while (length > 0 && text[length - 1] == ' ') --length;
  const int row = page_geometry().choice_row;
  if (length <= row) return;
  Finding f = make(FindingKind::kChoiceWraps, kChoiceFile, line);
  f.numbers = {length, row};
  report(std::move(f));
}

void Reporter::unreadable(int file) {
  Finding f = make(FindingKind::kUnreadable, file, 0);
  f.text = story_.failures[file].reason();  // findings name the file
  report(std::move(f));
}

void Reporter::report_starts() {
  if (!story_.readable[kStartFile]) {
    unreadable(kStartFile);
    return;
  }
  // Whole-file findings first: episodes without a start record.
  if (walk_) report_missing_starts();
  each_record(story_.paths[kStartFile], story_.record_lengths[kStartFile],
              story_.folder_fd(),
              [&](const char* r, std::uint32_t line, std::size_t length) {
                check_start(r, line, length);
              });
}

// A story may leave an episode out altogether (no start record, no page):
// that is a warning saying what a player meets who picks it.
void Reporter::report_missing_starts() {
  for (int e = 1; e <= 4; ++e) {
    if (story_.starts[e - 1].line != 0) continue;
    if (episode_is_empty(story_, *walk_, e)) {
      Finding f = make(FindingKind::kEpisodeLeftOut, kStartFile, 0);
      f.episode = e;
      report(std::move(f));
      continue;
    }
    Finding f = make(FindingKind::kNoStartRecord, kStartFile, 0);
    f.episode = e;
    f.numbers = {walk_->episode(e).start_state != kNone};
    report(std::move(f));
  }
}

void Reporter::check_start(const char* r, std::uint32_t line,
                           std::size_t length) {
  check_line_length(kStartFile, line, length);
  char episode = r[0];
  if (!all_digits(std::string_view(r, 1))) {
    check_key(kStartFile, line, std::string_view(r, 4));
    return;
  }
  if (episode < '1' || episode > '4') {
    Finding f = make(FindingKind::kStartNeverUsed, kStartFile, line);
    f.text = std::string(1, episode);
    report(std::move(f));
    return;
  }
  const int e = episode - '0';
  const StartFacts& start = story_.starts[e - 1];
  if (start.line != line) {
    Finding f = make(FindingKind::kLaterStartWins, kStartFile, line);
    f.episode = e;
    f.numbers = {static_cast<long>(start.line)};
    report(std::move(f));
    return;
  }
  if (walk_) report_episode(e, line);
}

void Reporter::report_episode(int e, std::uint32_t line) {
  const EpisodeWalk& episode = walk_->episode(e);
  PageRef start;
  start.key[0] = static_cast<char>('0' + e);
  std::memcpy(start.key + 1, story_.starts[e - 1].id, 3);
  if (episode.start_state == kNone) {
    Finding f = make(FindingKind::kStartMissing, kStartFile, line);
    f.episode = e;
    f.pages = {start};
    report(std::move(f));
    return;
  }
  if (!walk_->can_end(episode.start_state)) {
    Finding f = make(FindingKind::kNeverEnds, kStartFile, line);
    f.episode = e;
    f.pages = {state_page(episode.start_state)};
    report(std::move(f));
    return;
  }
  // A won ending of episode 4 unlocks nothing new.
  if (e <= 3 && !episode.can_win) {
    Finding f = make(FindingKind::kNoWonEnding, kStartFile, line);
    f.episode = e;
    f.numbers = {episode.can_end};
    report(std::move(f));
  }
}

void Reporter::report_pages() {
  if (!story_.readable[kPageFile]) {
    unreadable(kPageFile);
    return;
  }
  if (walk_) first_with_id_.assign(idx(story_.ids.size()), kNone);
  int i = 0;
  each_record(story_.paths[kPageFile], story_.record_lengths[kPageFile],
              story_.folder_fd(),
              [&](const char* r, std::uint32_t line, std::size_t length) {
                check_line_length(kPageFile, line, length);
                check_page(line, r, i++);
              });
}

void Reporter::check_page(std::uint32_t line, const char* r, int state) {
  std::string_view key(r, 4);
  bool reached = walk_ && state < story_.states() && walk_->reached(state);
  // A key that is not all digits matches only a start id or a destination
  // of the same characters: said when none reaches it.
  if (!all_digits(key) && !reached) {
    check_key(kPageFile, line, key);
    return;
  }
  if (!walk_ || state >= story_.states()) return;
  // The file is read again: a record changed since is not checked.
  int id = story_.ids.find(key_of(r + 1, 3));
  if (id == kNone ||
      key_of(r, 4) != story_.keys.key(story_.page_key[idx(state)]))
    return;
  std::int32_t& first = first_with_id_[idx(id)];
  if (first == kNone) {
    first = state;
  } else {
    Finding f = about_page(FindingKind::kIdRepeated, kPageFile, line, r);
    f.numbers = {first + 1};
    report(std::move(f));
  }
  if (!reached)
    report(about_page(FindingKind::kNeverReached, kPageFile, line, r));
  else
    check_reached_page(line, r, state);
}

void Reporter::check_reached_page(std::uint32_t line, const char* r,
                                  int state) {
  const PageFacts& page = story_.facts(state);
  if (page.text_line == 0) {
    Finding f = about_page(FindingKind::kNoTextRecord, kPageFile, line, r);
    f.numbers = {static_cast<long>(story_.last_text.line)};
    report(std::move(f));
  }
  if (page.bad_line != 0) return;  // reported on the choice record
  if (!walk_->can_take_a_choice(state))
    report_reached(about_page(FindingKind::kStuck, kPageFile, line, r), state);
  else if (walk_->trap_entry(state))
    report_reached(about_page(FindingKind::kTrapped, kPageFile, line, r),
                   state);
}

// An ending page whose text says "Game over" or "game over": the game
// counts only "GAME OVER", so the ending is won.
void Reporter::check_game_over_case(std::uint32_t line, const char* record) {
  const char* body = record + 4;
  int k = page_key(record);
  bool own = k != kNone && story_.pages[idx(k)].text_line == line &&
             ending_reached_[idx(k)] && story_.pages[idx(k)].text_other_case;
  bool last = line == story_.last_text.line && last_text_ending_ &&
              story_.last_text.other_case;
  if (!own && !last) return;
  std::string_view text(body, kTextBodyLength);
  Finding f = make(FindingKind::kGameOverCase, kTextFile, line);
  for (std::size_t at = find_game_over(text); at != std::string_view::npos;
       at = find_game_over(text, at + 1)) {
    if (text.substr(at, 9) == "GAME OVER") continue;
    f.text = report_text(body + at, 9);
    break;
  }
  if (own) f.pages = {page_ref(record)};
  report(std::move(f));
}

void Reporter::report_texts() {
  if (!story_.readable[kTextFile]) {
    unreadable(kTextFile);
    return;
  }
  each_record(
      story_.paths[kTextFile], story_.record_lengths[kTextFile],
      story_.folder_fd(),
      [&](const char* r, std::uint32_t line, std::size_t length) {
        std::string_view key(r, 4);
        int k = page_key(r);
        check_line_length(kTextFile, line, length);
        if (k == kNone && !all_digits(key)) check_key(kTextFile, line, key);
        check_shown_bytes(kTextFile, line, r + 4, kTextBodyLength, 5);
        check_text_wrap(line, r + 4);
        if (!walk_) return;
        check_game_over_case(line, r);
        // The last text record is shown on reached pages without their
        // own.
        if (line == story_.last_text.line && last_text_shown_ != kNone) return;
        if (k != kNone && story_.pages[idx(k)].text_line != line) {
          Finding f = make(FindingKind::kTextAgain, kTextFile, line);
          f.pages = {page_ref(r)};
          f.numbers = {static_cast<long>(story_.pages[idx(k)].text_line)};
          report(std::move(f));
        } else if (k == kNone && all_digits(key)) {
          Finding f = make(FindingKind::kTextNeverShown, kTextFile, line);
          f.pages = {page_ref(r)};
          report(std::move(f));
        }
      });
}

void Reporter::check_choice(std::uint32_t line, const char* r) {
  int k = page_key(r);
  if (k == kNone) {
    if (all_digits(std::string_view(r, 4)))
      report(
          about_page(FindingKind::kChoiceNeverOffered, kChoiceFile, line, r));
    return;
  }
  const PageFacts& page = story_.pages[idx(k)];
  int n = choice_slot(as_choice(r));
  if (n == 0) {
    Finding f = about_page(FindingKind::kBadChoiceNumber, kChoiceFile, line, r);
    f.text = report_text(r + 7, 1);
    report_stop(std::move(f), first_reached_[idx(k)]);
  } else if (page.slot_line[n - 1] != line) {
    Finding f = about_page(FindingKind::kSlotSetAgain, kChoiceFile, line, r);
    f.numbers = {n, static_cast<long>(page.slot_line[n - 1])};
    report(std::move(f));
  } else {
    check_slot(line, r, page, n, first_reached_[idx(k)]);
  }
}

// What stops the game is an error on a page that is reached (`reached`,
// its first state).
void Reporter::report_stop(Finding f, int reached) {
  if (reached == kNone) {
    report(std::move(f));
  } else {
    f.severity = Severity::kError;
    report_reached(std::move(f), reached);
  }
}

// Slot `n` of `page`, set on `line` by choice record `r`.
void Reporter::check_slot(std::uint32_t line, const char* r,
                          const PageFacts& page, int n, int reached) {
  if (n > 1 && page.slot_line[n - 2] == 0) {
    int gap = n - 1;
    while (gap > 1 && page.slot_line[gap - 2] == 0) --gap;
    Finding f = about_page(FindingKind::kSlotGap, kChoiceFile, line, r);
    f.numbers = {n, gap, n - 1};
    report(std::move(f));
  }
  if (page.slot_to[n - 1] == kSlotEmpty) {
    Finding f = about_page(FindingKind::kLeadsTo998, kChoiceFile, line, r);
    f.numbers = {n};
    report(std::move(f));
    return;
  }
  if (page.slot_to[n - 1] != kSlotMissing) return;
  Finding f = about_page(FindingKind::kLeadsNowhere, kChoiceFile, line, r);
  PageRef to;
  to.key[0] = r[0];
  std::memcpy(to.key + 1, r + 4, 3);
  f.pages.push_back(to);
  f.numbers = {n};
  report_stop(std::move(f), reached);
}

void Reporter::report_choices() {
  if (!story_.readable[kChoiceFile]) {
    unreadable(kChoiceFile);
    return;
  }
  each_record(story_.paths[kChoiceFile], story_.record_lengths[kChoiceFile],
              story_.folder_fd(),
              [&](const char* r, std::uint32_t line, std::size_t length) {
                check_line_length(kChoiceFile, line, length);
                if (page_key(r) == kNone && !all_digits(std::string_view(r, 4)))
                  check_key(kChoiceFile, line, std::string_view(r, 4));
                check_shown_bytes(kChoiceFile, line, r + 8, kChoiceTextLength,
                                  9);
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
                     FindingSink& sink) {
  Reporter(story, walk, sink).report();
}

namespace {

// "  won endings (N): 012, 027", "(0): none" when there is none, as
// kep-build's summary says it.
std::string endings_line(const StoryModel& story, const char* kind,
                         const std::vector<int>& states, int count) {
  return std::string("  ") + kind + " endings (" + with_commas(count) +
         "): " + (count > 0 ? id_list(story, states, count) : "none");
}

// "  choices back to an earlier page (N): 104 -> 101 (choice 2), ...".
std::string loops_line(const StoryModel& story, const EpisodeWalk& episode) {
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
  return "  choices back to an earlier page (" +
         with_commas(episode.back_count) + "): " + back;
}

// The lines of episode `e`, after `lines`.
void episode_lines(const StoryModel& story, const StoryWalk& walk, int e,
                   std::vector<std::string>& lines) {
  const EpisodeWalk& episode = walk.episode(e);
  std::string name = "episode " + std::to_string(e);
  if (episode_is_empty(story, walk, e)) {
    lines.push_back(name + ": none: no start record and no pages");
    return;
  }
  if (episode.start_state == kNone) {
    lines.push_back(name + ": cannot be played: no page " +
                    report_text(story.starts[e - 1].id, 3) + " to start at");
    return;
  }
  lines.push_back(name + ": " + plural(episode.reached, "page") +
                  " reached from page " +
                  report_text(story.key(episode.start_state).c_str() + 1, 3));
  lines.push_back(endings_line(story, "won", episode.won, episode.won_count));
  lines.push_back(
      endings_line(story, "lost", episode.lost, episode.lost_count));
  if (episode.back_count > 0) lines.push_back(loops_line(story, episode));
}

}  // namespace

std::vector<std::string> summary_lines(const StoryModel& story,
                                       const StoryWalk& walk) {
  std::vector<std::string> lines;
  for (int e = 1; e <= 4; ++e) episode_lines(story, walk, e, lines);
  return lines;
}

CheckResult check_story(std::string_view dir, FileSystem& fs) {
  CheckResult result;
  result.story = read_story(dir, fs);
  if (result.story.complete()) result.walk = walk_story(result.story);
  report_findings(result.story, result.walk ? &*result.walk : nullptr,
                  result.findings);
  return result;
}

}  // namespace kep::check
