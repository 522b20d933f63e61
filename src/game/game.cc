// Start-up, the main procedure and the debug trace.
#include "game/game.h"

#include <utility>

#include "base/run_stop.h"
#include "base/signals.h"
#include "screen/terminal_screen_layer.h"
#include "state/copy_rules.h"

namespace kep {

Game::Game(ScreenLayer& screen, Shell& shell, std::string_view data_dir,
           std::string story_not_found, FileSystem& fs)
    : files(data_dir, fs),
      screen_(screen),
      shell_(shell),
      story_not_found_(std::move(story_not_found)) {}

void Game::p000_main_procedure() {
  // 1. The title screen; its entry is never read.
  screen_.accept(ScreenId::kTitleScreen, ws);
  // 2. The main loop, tested before every call.
  while (!(digits_value(ws.ws_menu_input) > 2)) p100_main_menu();
  // 3. Stop the run with RETURN-CODE as the exit status.
  stop_run(ws.return_code, Status());
}

void Game::p050_debug_message() {
  // 1. "echo" (WS-ECHO-COMMAND up to its first space), one space, then all
  //    255 characters of the message; positions 261-300 are never written
  //    and keep their start-up spaces.
  char* command = ws.ws_debug_command;
  std::size_t word = 0;
  while (word < sizeof ws.ws_echo_command && ws.ws_echo_command[word] != ' ')
    ++word;
  std::size_t at = 0;
  move_text(command + at, word, ws.ws_echo_command, word);
  at += word;
  move_text(command + at, 1, " ", 1);
  at += 1;
  move_text(command + at, sizeof ws.ws_debug_message, ws.ws_debug_message,
            sizeof ws.ws_debug_message);
  // 2-3. Run it; the status goes into RETURN-CODE untested.
  ws.return_code = shell_.system(command, sizeof ws.ws_debug_command);
}

void Game::trace(std::string_view message) {
  move_text(ws.ws_debug_message, message);
  // The command's output may land on the terminal; and whatever the player
  // or the system asked for while it ran (a suspend, a stop) is acted on
  // as soon as it returns, not at the next key.
  screen_.before_command();
  p050_debug_message();
  screen_.after_command();
}

bool Game::open_file(RecordFile& file, bool follow_new) {
  for (;;) {
    Status status = file.open(files.folder.fd());
    if (status.ok()) return true;
    // The folder held lost its files to a new story at the data folder's
    // path: a rebuild, not a failure.
    if (status.code() == StatusCode::kNotFound && files.folder.replaced()) {
      if (!follow_new) return false;
      if (files.folder.follow()) {
        story_renewed_ = true;
        continue;
      }
    }
    if (story_not_found_.empty()) stop_run(1, status);
    stop_run(1,
             Status::file_error(status.path(), status.operation().c_str(),
                                status.detail() + " (" + story_not_found_ + ")",
                                status.code()));
  }
}

void Game::close_file(RecordFile& file) {
  Status status = file.close();
  if (!status.ok()) stop_run(1, status);
}

ReadOutcome Game::read_into(RecordFile& file, char* area, std::size_t size) {
  ReadOutcome outcome = file.read_next_into(area, size);
  if (outcome == ReadOutcome::kError) stop_run(1, file.status());
  // Ctrl-C, a hang-up or a kill while a long scan runs: the run ends now,
  // as it would at the next key.
  if (outcome == ReadOutcome::kStopped) {
    const int signal_number = pending_stop_signal();
    stop_run(128 + signal_number, StatusCode::kStopped,
             signal_report(signal_number));
  }
  return outcome;
}

}  // namespace kep
