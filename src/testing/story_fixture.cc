/*
 * Writes a StoryData of line lists into story files in a temporary directory and plays the game
 * over them until it stops, gathering the run into a Played. play writes the files with
 * write_story and hands the data folder to play_in. play_in builds a Game over a FakeScreenLayer
 * fed the entries and a FakeShell, then copies out the stop, the shell commands, the screens and
 * the final state.
 */
#include "testing/story_fixture.h"

#include "base/run_stop.h"
#include "game/game.h"

namespace kep {

std::string choice_line(const std::string& page, const std::string& destination,
                        char number, const std::string& text) {
  return page + destination + number + text;
}

namespace {

std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& line : v) s += line + "\n";
  return s;
}

}  // namespace

std::string write_story(const TempDir& dir, const StoryData& data) {
  auto contents = [](const std::optional<std::vector<std::string>>& v) {
    // Each file's lines end in a newline, so {"a", "b"} becomes "a\nb\n"; an empty list gives an
    // empty file, and nullopt gives no file.
    return v ? std::optional<std::string>(lines(*v)) : std::nullopt;
  };
  return dir.write_story_files(
      "data", {contents(data.start), contents(data.index), contents(data.text),
               contents(data.choice)});
}

Played play(const StoryData& data, const std::string& entries,
            int shell_status) {
  TempDir dir;
  // The TempDir outlives the whole run, because play_in returns before it does.
  return play_in(write_story(dir, data), entries, shell_status);
}

Played play_in(const std::string& data_dir, const std::string& entries,
               int shell_status, FileSystem& fs) {
  FakeScreenLayer screen(entries);
  FakeShell shell;
  shell.default_status_ = shell_status;
  Game game(screen, shell, data_dir, "", fs);
  Played played;
  // Only a RunStop fills status and report; if the procedure returns without one, status keeps its
  // default of -1.
  try {
    game.p000_main_procedure();
  } catch (const RunStop& stop) {
    played.status = stop.status();
    played.report = stop.report();
  }
  for (const std::string& command : shell.commands_ran_) {
    // If nothing but spaces follows the first five characters, find_last_not_of gives npos, npos +
    // 1 wraps to 0 and the message is empty.
    std::string message = command.substr(5);
    message.erase(message.find_last_not_of(' ') + 1);
    played.traces.push_back(message);
  }
  played.screens = screen.log();
  played.story_screens = screen.story_screens_;
  played.end_state = game.ws;
  return played;
}

std::string field(const char* chars, std::size_t length) {
  return std::string(chars, length);
}

}  // namespace kep
