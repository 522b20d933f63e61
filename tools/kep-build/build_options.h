// kep-build's command line: its options as a value, read from the
// arguments, with the usage and help texts; and the places it names, which
// must not clash with one another.
#ifndef KEP_TOOLS_KEP_BUILD_BUILD_OPTIONS_H_
#define KEP_TOOLS_KEP_BUILD_BUILD_OPTIONS_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "common/replace_file.h"

namespace kep::build {

struct Options {
  std::string output = "data";
  bool output_given = false;
  bool check = false;
  std::optional<std::string> show;
  std::optional<std::string> play;
  bool watch = false;
  bool pages = false;
  std::string map;   // "" no map, "-" standard output
  std::string html;  // "" no page
  int map_episode = 0;
  std::vector<std::string> files;
};

/// Prints "kep-build: <problem>" and the usage to `err`; returns kUsage.
int usage(std::ostream& err, const std::string& problem);

/// Reads `args` into `options`: kClean, or kUsage after saying why. --help
/// and --version print to `out` and set `done`.
int parse_options(const std::vector<std::string>& args, Options& options,
                  std::ostream& out, std::ostream& err, bool& done);

/// Why the places `options` name clash, so that a build would destroy what
/// it reads or lose what it writes: a source among the story files it
/// writes, a map in the story's own folder, a page over a story file; ""
/// when they do not.
std::string places_clash(FileSystem& fs, const Options& options);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_BUILD_OPTIONS_H_
