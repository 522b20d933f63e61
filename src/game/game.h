// The game: one object that owns the game state record, the four story data
// files, and uses a screen layer and a shell. The twelve procedures are its
// member functions, all in this folder, one file per concern:
//
//   game.cc          p000_main_procedure, p050_debug_message
//   main_menu.cc     p100_main_menu, p105_reset_story, p110_reset_menu_input,
//                    p200_about
//   story_start.cc   p300_read_story_start
//   page_loop.cc     p325_run_story, p350_read_story
//   page_content.cc  p400_read_story_text, p450_read_story_choices
//   page_io.cc       p500_handle_story_io
//
// The story's rules and the page geometry they use (story/) are shared with
// the story tools, and reach up to nothing here.
//
// A procedure has no parameters and no result: everything passes through the
// record `ws`. A run ends only by a RunStop thrown from inside a procedure
// (p000_main_procedure throws one with RETURN-CODE after the quit choice).
#ifndef KEP_GAME_GAME_H_
#define KEP_GAME_GAME_H_

#include <string>
#include <string_view>

#include "data/story_files.h"
#include "game/shell.h"
#include "screen/screen_layer.h"
#include "state/game_state.h"

namespace kep {

class Game {
 public:
  /// Start-up: the record takes its initial values and the four files of
  /// `data_dir` are declared; none is opened. A non-empty `story_not_found`
  /// (where start-up looked for a story in vain) is added to the report of
  /// a story file that fails to open. `fs`: the file system the files are
  /// read through (tests hand in one whose calls fail).
  Game(ScreenLayer& screen, Shell& shell,
       std::string_view data_dir = kDataDirectory,
       std::string story_not_found = "", FileSystem& fs = real_file_system());

  // Program frame.
  [[noreturn]] void p000_main_procedure();
  void p050_debug_message();
  // Menus.
  void p100_main_menu();
  void p105_reset_story();
  void p110_reset_menu_input();
  void p200_about();
  // Story engine.
  void p300_read_story_start();
  void p325_run_story();
  void p350_read_story();
  void p400_read_story_text();
  void p450_read_story_choices();
  void p500_handle_story_io();

  GameState ws;
  StoryFiles files;

 private:
  /// Moves `message` into WS-DEBUG-MESSAGE and calls p050_debug_message.
  void trace(std::string_view message);
  /// The reader as the procedures use it: a failure to open, read or close
  /// a story file ends the run with the reader's report (exit status 1).
  /// A file is opened in the story folder held (see StoryFolder). One gone
  /// from it because a build put a new story in place is no failure: with
  /// `follow_new` the new story is taken and the file opened there; without
  /// it, false says that the page being loaded went with the old story.
  bool open_file(RecordFile& file, bool follow_new);
  void close_file(RecordFile& file);
  /// Reads the next record of `file` into `area`; kRecord or kEndOfFile.
  template <typename Area>
  ReadOutcome read_into(RecordFile& file, Area& area) {
    return read_into(file, reinterpret_cast<char*>(&area), sizeof(Area));
  }
  ReadOutcome read_into(RecordFile& file, char* area, std::size_t size);
  /// The bad choice number stop: names the slot field the record would
  /// have filled first, the number as it stands and the page.
  [[noreturn]] void stop_bad_choice_number();

  ScreenLayer& screen_;
  Shell& shell_;
  // Whether the last episode start lookup matched a start record; only the
  // missing-page stop reads it, to tell its two causes apart.
  bool start_record_found_ = false;
  // A build put a new story in place since the episode started: the page
  // loop went on in it with the story id the player had chosen.
  bool story_renewed_ = false;
  // The text or choices of the page being loaded went with the old story
  // before they could be read: the page is looked up again in the new one.
  bool page_abandoned_ = false;
  std::string story_not_found_;
};

}  // namespace kep

#endif  // KEP_GAME_GAME_H_
