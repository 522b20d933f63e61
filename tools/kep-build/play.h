// Playing a story straight from its sources: kep-build --play runs the game
// itself, unchanged, in a temporary folder that holds the story built from
// the sources, so an author tries one page without playing those before it.
#ifndef KEP_TOOLS_KEP_BUILD_PLAY_H_
#define KEP_TOOLS_KEP_BUILD_PLAY_H_

#include <ostream>
#include <string>

#include "base/file_system.h"
#include "base/status.h"
#include "common/replace_file.h"
#include "story_compiler.h"

namespace kep::build {

/// Where --play runs the game, and what it tells the author first.
struct Play {
  std::string folder;
  std::string note;
};

/// The folder temporary folders go in: $TMPDIR, else /tmp.
std::string temp_parent();

/// The story files of `story` in a fresh folder of their own (FOLDER/data),
/// where the episode of `page` starts at it: a start record after the
/// others, as the last record of an episode wins. Episode 4 opens only once
/// another is won, so a page of episode 4 is where episode 1 starts too: the
/// game finds a page by its id alone. Sets play's folder and note; when the
/// folder or its files cannot be made, returns the failure, with the folder
/// removed and play's folder left empty.
Status play_folder(FileSystem& fs, const CompiledStory& story,
                   const CompiledPage& page, Play& play);

/// Plays the story in `play`'s folder: says the note, then the game takes
/// this process over. Returns (kErrors) only when it could not.
int play_built(const Play& play, std::ostream& out, std::ostream& err);

/// The game's program: "kep" in the folder of this program (a build tree),
/// else in the games folder of the installation it is in
/// (install_paths.h), else the first "kep" on PATH; "" when there is none.
std::string find_game();

/// Replaces this process with `game`, run in `folder` (which holds data/);
/// a process of its own removes `folder` and all in it once the game has
/// ended, however it ends. Returns only when the game could not be started,
/// with the failure (and `folder` removed).
Status play_in(const std::string& game, const std::string& folder);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_PLAY_H_
