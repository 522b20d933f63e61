// The page loop of an episode: passes over the page index file, each going
// on from the record after the page just handled and reopening from the
// first record when the end of the file is reached.
#include <string>

#include "base/run_stop.h"
#include "game/game.h"
#include "state/copy_rules.h"
#include "story/story_rules.h"

namespace kep {

void Game::p325_run_story() {
  while (!is_flag(ws.ws_story_over, 'Y')) {
    trace("Running story");
    p350_read_story();
  }
}

void Game::p350_read_story() {
  RecordFile& file = files.fd_story_file;
  bool handled_a_page = false;
  bool new_story = false;  // the pass ended for a story built meanwhile
  // 1-2. Trace the pass and open the page index at its first record, in
  //      the story now at the data folder's path.
  trace("Reading story page");
  if (files.folder.follow()) story_renewed_ = true;
  open_file(file, true);
  for (;;) {
    // 3. The pass ends at the end of the file or when the episode is over.
    if (is_flag(ws.ws_eof, 'Y')) break;
    if (is_flag(ws.ws_story_over, 'Y')) break;
    // 4. The move blanks all four choice slots.
    if (read_into(file, ws.ws_story) == ReadOutcome::kEndOfFile) {
      set_flag(ws.ws_eof, 'Y');
      continue;
    }
    // 5. The story id alone is compared; the record's own episode digit
    //    keys the page's text and choices.
    if (names_page(ws.ws_story, ws.ws_current_story_id)) {
      handled_a_page = true;
      trace("Found story record");
      p400_read_story_text();
      if (!page_abandoned_) p450_read_story_choices();
      // A page whose text or choices went with an old story is not shown:
      // the next pass looks it up again, whole, in the new one.
      if (page_abandoned_) {
        page_abandoned_ = false;
        new_story = true;
        break;
      }
      p500_handle_story_io();
      // While the player chose, a build may have put a new story in place:
      // the next page is then looked up in it, from its first record, so
      // no page mixes the records of two builds.
      if (files.folder.replaced()) {
        new_story = true;
        break;
      }
    }
  }
  // 6. Close the page index; the next pass starts again at its first
  //    record.
  close_file(file);
  set_flag(ws.ws_eof, 'N');

  // A pass that read the whole file from its first record and found no page
  // would be followed by the same pass forever: end the run instead.
  if (!handled_a_page && !new_story) {
    std::string episode = report_text(ws.ws_current_episode, 1);
    if (digits_value(ws.ws_current_story_id) == 0 && !start_record_found_)
      stop_run(1, Status::error(StatusCode::kBadData,
                                files.fd_story_start_file.path(),
                                "episode " + episode + " has no start record"));
    const std::string id = report_text(ws.ws_current_story_id, 3);
    // The id came from a story that a build has replaced since.
    const std::string rebuilt =
        story_renewed_ ? ": the story was built again during the episode, "
                         "and the new one has no page " +
                             id + "; start the episode again"
                       : "";
    stop_run(1, Status::error(StatusCode::kBadData, file.path(),
                              "no page with story id " + id + " (episode " +
                                  episode + ")" + rebuilt));
  }
}

}  // namespace kep
