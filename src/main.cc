// kep: the game. The screens go to the terminal (/dev/tty); the trace lines
// go to standard output; the exit status tells how the run ended.
#include <cstdio>
#include <string>
#include <vector>

#include "data/story_location.h"
#include "game/command_line.h"
#include "game/game.h"
#include "game/run.h"
#include "game/shell.h"
#include "screen/curses_terminal.h"
#include "screen/terminal_screen_layer.h"

int main(int argc, char** argv) {
  // The command line is answered before the terminal is touched.
  kep::CommandLine line =
      kep::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  const std::string installed = kep::installed_story_directory();
  if (line.action != kep::CommandLine::Action::kPlay)
    return kep::answer_command_line(line, installed, stdout, stderr);
  kep::StoryLocation story = kep::find_story(line.dir, installed);

  kep::CursesTerminal terminal;
  kep::TerminalScreenLayer screen(terminal);
  kep::RealShell shell;
  kep::Game game(screen, shell, story.directory, story.not_found);
  return kep::run_game(game, screen, "kep");
}
