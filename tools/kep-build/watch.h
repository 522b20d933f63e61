// kep-build --watch: builds, then builds again whenever a source changes,
// until the author stops it (Ctrl-C, or a hang-up or termination signal).
//
// Each source's folder is watched (inotify), not the file alone, so a
// source that an editor saves by writing a new file and renaming it over
// the old one is seen as well as one written in place. Changes that come
// close together (an editor's save is several steps) make one build.
#ifndef KEP_TOOLS_KEP_BUILD_WATCH_H_
#define KEP_TOOLS_KEP_BUILD_WATCH_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kep::build {

/// Runs `build` once, then once after every change to one of `files`,
/// printing which file changed to `err` first. Returns the status of the
/// last build once SIGINT, SIGTERM or SIGHUP arrives; 2 with a line on
/// `err` when the files cannot be watched.
int watch_sources(const std::vector<std::string>& files,
                  const std::function<int()>& build, std::ostream& err);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_WATCH_H_
