// Playing a story straight from its sources: kep-build --play runs the game
// itself, unchanged, in a temporary folder that holds the story built from
// the sources, so an author tries one page without playing those before it.
#ifndef KEP_TOOLS_KEP_BUILD_PLAY_H_
#define KEP_TOOLS_KEP_BUILD_PLAY_H_

#include <string>

namespace kep::build {

/// The game's program: "kep" in the folder of this program, else the first
/// "kep" on PATH; "" when there is none.
std::string find_game();

/// Replaces this process with `game`, run in `folder` (which holds data/);
/// a process of its own removes `folder` and all in it once the game has
/// ended, however it ends. Returns only when the game could not be started,
/// with the reason (and `folder` removed).
std::string play_in(const std::string& game, const std::string& folder);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_PLAY_H_
