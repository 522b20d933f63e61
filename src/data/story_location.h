// Which story a run plays. The game reads the four story files of one data
// directory; it is chosen once, at start-up, before the title screen:
//
//   kep DIR   DIR, or DIR/data when DIR holds no story file but a data folder
//   kep       ./data when it holds a story file (an author's working folder),
//             else the story installed with the game
//
// The installed story is found from the game's own executable, so a tree
// installed under a staging folder, or unpacked anywhere, plays its own
// story: <folder of the executable>/<kShareFromGames>/data. kep-web, which
// is installed beside the game, finds the same story with the same rule.
#ifndef KEP_DATA_STORY_LOCATION_H_
#define KEP_DATA_STORY_LOCATION_H_

#include <optional>
#include <string>
#include <string_view>

namespace kep {

/// The running executable's path (from /proc/self/exe); "" when it cannot
/// be found.
std::string running_executable();

/// `relative` (e.g. kShareFromGames) from the folder `executable` is in,
/// without "." or ".." steps: "/usr/games/kep", "../share/games/kep" ->
/// "/usr/share/games/kep".
std::string beside(std::string_view executable, std::string_view relative);

/// The installed story of the running executable (from /proc/self/exe),
/// without "." or ".." steps; "" when the executable cannot be found.
std::string installed_story_directory();

/// The installed story of a game whose executable is `executable`.
std::string installed_story_directory(std::string_view executable);

struct StoryLocation {
  /// The data directory the game reads.
  std::string directory;
  /// Empty when a story was found. Otherwise where the game looked, for the
  /// report of the first story file that then fails to open: "no story
  /// found: looked in ./data and in /usr/share/games/kep/data".
  std::string not_found;
};

/// The story to play: `dir` when the player named one (kep DIR), else
/// `local` when it holds a story file, else `installed` when it does, else
/// `local` with not_found set.
StoryLocation find_story(const std::optional<std::string>& dir,
                         std::string_view installed,
                         std::string_view local = "./data");

}  // namespace kep

#endif  // KEP_DATA_STORY_LOCATION_H_
