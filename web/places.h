// Where kep-web finds what it serves, all relative to its own executable so
// a build tree, an installed tree and one unpacked anywhere each use their
// own files:
//
//   build tree              installed tree
//   build/kep-web           bin/kep-web or games/kep-web
//   build/kep               games/kep (or bin/kep, or beside kep-web)
//   build/web/page/         share/games/kep/web/
//   (the story: DIR, ./data) share/games/kep/data/
#ifndef KEP_WEB_PLACES_H_
#define KEP_WEB_PLACES_H_

#include <optional>
#include <string>

namespace kep::web {

/// The folder that holds the running executable, without a trailing slash.
std::string executable_folder();

/// The game's executable for a kep-web in `exe_folder`; none when no
/// candidate is an executable file.
std::optional<std::string> find_game(const std::string& exe_folder);

/// The folder of the page's own files (index.html and the rest).
std::optional<std::string> find_page_files(const std::string& exe_folder);

/// The folder to start the game in: it holds data/ with the story files.
/// `dir` is the operator's story folder (one holding data/, or data/
/// itself); without it, `cwd` when it holds data/, otherwise the story
/// installed beside `exe_folder`. Paths come back with links resolved. On
/// failure `problem` says what was looked for and where.
std::optional<std::string> find_story(const std::optional<std::string>& dir,
                                      const std::string& cwd,
                                      const std::string& exe_folder,
                                      std::string& problem);

}  // namespace kep::web

#endif  // KEP_WEB_PLACES_H_
