// Where kep-web finds what it serves, all relative to its own executable so
// a build tree, an installed tree and one unpacked anywhere each use their
// own files:
//
//   build tree              installed tree (install_paths.h)
//   build/kep-web           games/kep-web
//   build/kep               games/kep, beside it
//   build/web/page/         share/games/kep/web/
//   (the story: DIR, ./data) share/games/kep/data/
//
// The story is the one the game would play from the same folder with the
// same DIR: kep-web finds it with the game's own rule (story_location.h)
// and runs `kep FOLDER` with the data folder that rule chose.
#ifndef KEP_WEB_PLACES_H_
#define KEP_WEB_PLACES_H_

#include <optional>
#include <string>

#include "base/status.h"

namespace kep::web {

/// The folder that holds the running executable, without a trailing slash.
std::string executable_folder();

/// The game's executable for a kep-web in `exe_folder`, into `game`.
/// kNotFound, "no kep program beside EXE_FOLDER", when no candidate is an
/// executable file.
Status find_game(const std::string& exe_folder, std::string& game);

/// The folder of the page's own files (index.html and the rest), into
/// `folder`. kNotFound, "no page files for EXE_FOLDER", when neither
/// candidate holds an index.html.
Status find_page_files(const std::string& exe_folder, std::string& folder);

/// The data folder the game reads, as `kep DIR` run in `cwd` by a game in
/// `exe_folder` would choose it: `dir` when it holds a story file, else
/// dir/data; without `dir`, cwd/data when it holds a story file, else the
/// story installed beside `exe_folder`. The path comes into `folder` with
/// links resolved. kNotFound when `dir` is no folder or the folder chosen
/// holds no story file; the report then says what was looked for and where.
Status find_story(const std::optional<std::string>& dir, const std::string& cwd,
                  const std::string& exe_folder, std::string& folder);

}  // namespace kep::web

#endif  // KEP_WEB_PLACES_H_
