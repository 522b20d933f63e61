#include "story_show.h"

#include "common/page_drawing.h"
#include "data/record_file.h"
#include "state/copy_rules.h"
#include "state/game_state.h"

namespace kep::check {

namespace {

// Copies the record on `line` of `path` into `area`.
template <typename Area>
void read_line(const std::string& path, int folder, std::uint32_t line,
               Area& area) {
  RecordFile file(path, sizeof(Area));
  (void)read_records(
      file,
      [&](const RecordFile& f) {
        if (f.line_number() == line) move_record(area, f.record());
      },
      folder);
}

// The page's choice slots as the choice scan loads them: each slot the
// page has a record for from that record, the others leading to 998.
void load_choices(const StoryModel& story, const PageFacts& page,
                  GameState& ws) {
  for (int n = 1; n <= 4; ++n) {
    WsChoice& slot = ws.ws_story.slot(n);
    move_number(slot.ws_choice_destination, 998);
    if (page.slot_line[n - 1] == 0) continue;
    WsStoryChoice choice;
    fill_spaces(choice);  // what a record changed since the check leaves
    read_line(story.paths[kChoiceFile], story.folder_fd(),
              page.slot_line[n - 1], choice);
    move_field(slot.ws_choice_text, choice.ws_story_choice_text);
    move_field(slot.ws_choice_destination, choice.ws_story_choice_destination);
  }
}

}  // namespace

std::string show_key(std::string_view page) {
  if (page.size() != 5 || page[1] != ':') return "";
  return std::string(1, page[0]) + std::string(page.substr(2));
}

bool show_page(const StoryModel& story, std::string_view key,
               std::ostream& out) {
  int k = story.keys.find(key_of(key.data(), 4));
  if (k == kNone) return false;
  const PageFacts& page = story.pages[idx(k)];

  // The record as the game holds it when the page is shown: the start scan
  // leaves the file's last start record and seeds the text id with the
  // episode's start id; the page loop moves in the page index record; the
  // text and choice scans load the page's records.
  GameState ws;
  char episode = key[0];
  if (story.has_start_record) move_record(ws.ws_story_start, story.last_start);
  if (episode >= '1' && episode <= '4') {
    const StartFacts& start = story.starts[episode - '1'];
    move_field(ws.ws_story_text.ws_story_text_id, start.id);
    ws.ws_story_text.ws_story_text_episode[0] = episode;
  }
  move_text(reinterpret_cast<char*>(&ws.ws_story), sizeof ws.ws_story,
            key.data(), 4);
  move_field(ws.ws_current_story_id, ws.ws_story.ws_story_id);
  std::uint32_t text =
      page.text_line != 0 ? page.text_line : story.last_text.line;
  if (text != 0)
    read_line(story.paths[kTextFile], story.folder_fd(), text,
              ws.ws_story_text);
  load_choices(story, page, ws);
  for (const std::string& row : tools::draw_story_page(ws)) out << row << '\n';
  return true;
}

}  // namespace kep::check
