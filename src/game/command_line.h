// The game's command line: `kep [DIR]`, `kep --help`, `kep --version`.
// Anything else is a usage error, reported before the terminal is taken.
#ifndef KEP_GAME_COMMAND_LINE_H_
#define KEP_GAME_COMMAND_LINE_H_

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kep {

struct CommandLine {
  enum class Action { kPlay, kHelp, kVersion, kUsageError };
  Action action = Action::kPlay;
  /// kPlay: the folder the player named, if any.
  std::optional<std::string> dir;
  /// kUsageError: what is wrong, as "kep: <problem>" shows it.
  std::string problem;
};

/// Reads the arguments after the program name. --help and --version answer
/// at once; "--" ends the options, so a DIR may start with "-". DIR must be
/// an existing folder: a name the game cannot use at all is refused here,
/// before any screen, rather than once an episode starts.
CommandLine parse_command_line(const std::vector<std::string>& args);

/// For every action but kPlay: writes the help (with `installed_story`, the
/// folder the game falls back to), the version or the usage error, and
/// returns the exit status: 0, or 2 for a usage error or lost output.
int answer_command_line(const CommandLine& line,
                        std::string_view installed_story, std::FILE* out,
                        std::FILE* err);

}  // namespace kep

#endif  // KEP_GAME_COMMAND_LINE_H_
