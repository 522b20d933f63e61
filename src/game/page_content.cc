// A page's text and its four choice slots, looked up under the episode digit
// and story id of the page index record just found.
#include <string>

#include "base/run_stop.h"
#include "game/game.h"
#include "state/copy_rules.h"
#include "story/story_rules.h"

namespace kep {

void Game::p400_read_story_text() {
  RecordFile& file = files.fd_story_text_file;
  // 1-2. Trace the lookup and open the text file at its first record.
  trace("Reading story text for page.");
  if (!open_file(file, false)) {
    page_abandoned_ = true;
    return;
  }
  // 3. Stops at the first matching record; without one, WS-STORY-TEXT holds
  //    the file's last record.
  while (!is_flag(ws.ws_eof, 'Y') && !is_flag(ws.ws_text_found, 'Y')) {
    if (read_into(file, ws.ws_story_text) == ReadOutcome::kEndOfFile) {
      set_flag(ws.ws_eof, 'Y');
      continue;
    }
    if (belongs_to_page(ws.ws_story, ws.ws_story_text.ws_story_text_episode,
                        ws.ws_story_text.ws_story_text_id)) {
      trace("Found story text.");
      set_flag(ws.ws_text_found, 'Y');
    }
  }
  // 4-5. Close the file and clear both scan flags for the next scan.
  close_file(file);
  set_flag(ws.ws_eof, 'N');
  set_flag(ws.ws_text_found, 'N');
}

void Game::p450_read_story_choices() {
  RecordFile& file = files.fd_story_choice_file;
  WsStoryChoice& choice = ws.ws_story_choice;
  // 1-2. Every slot starts empty; slot texts keep the spaces the page index
  //      move left in them.
  trace("Reading story choices for page.");
  for (int n = 1; n <= 4; ++n)
    move_number(ws.ws_story.slot(n).ws_choice_destination,
                kEmptySlotDestination);
  // 3-4. The whole file, every time: the last record for a slot wins.
  if (!open_file(file, false)) {
    page_abandoned_ = true;
    return;
  }
  while (!is_flag(ws.ws_eof, 'Y') && !is_flag(ws.ws_text_found, 'Y')) {
    if (read_into(file, choice) == ReadOutcome::kEndOfFile) {
      set_flag(ws.ws_eof, 'Y');
      continue;
    }
    if (!belongs_to_page(ws.ws_story, choice.ws_story_choice_episode,
                         choice.ws_story_choice_id))
      continue;
    trace("Found choice");
    // One check of the number covers both moves: nothing between them can
    // change it.
    int n = choice_slot(choice);
    if (n == 0) stop_bad_choice_number();
    move_field(ws.ws_story.slot(n).ws_choice_text, choice.ws_story_choice_text);
    move_field(ws.ws_story.slot(n).ws_choice_destination,
               choice.ws_story_choice_destination);
  }
  // 5-6. Close the file and clear both scan flags for the next scan.
  close_file(file);
  set_flag(ws.ws_eof, 'N');
  set_flag(ws.ws_text_found, 'N');
}

void Game::stop_bad_choice_number() {
  // Where the record is (file and line, as kep-check and compilers say it),
  // what is wrong in the field's own name, then what the player and the
  // story's author can do about it.
  const WsStoryChoice& choice = ws.ws_story_choice;
  const RecordFile& file = files.fd_story_choice_file;
  const std::string line = std::to_string(file.line_number());
  stop_run(
      1,
      Status::error(
          StatusCode::kBadData, file.path() + ":" + line,
          "choice number \"" + report_text(choice.ws_story_choice_number, 1) +
              "\" on page " + report_text(choice.ws_story_choice_id, 3) +
              " of episode " + report_text(choice.ws_story_choice_episode, 1) +
              " is not 1-4: WS-CHOICE-TEXT has four slots, so this "
              "page cannot be shown. The other episodes may still "
              "play; the story's author can fix column 8 of line " +
              line + " (kep-check lists every such line)"));
}

}  // namespace kep
