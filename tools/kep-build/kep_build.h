// The kep-build command: compiles story sources (kep-story(5)) into the
// game's four data files.
//
//   kep-build [-o DIR] FILE...          build into DIR (default ./data)
//   kep-build --check [-o DIR] FILE...  say whether DIR is what FILEs make
//   kep-build --show PAGE FILE...       preview one page as the game shows it
//   kep-build --help | --version
//
// Findings and the summary line go to `err`; the episode summaries, --show
// and --help go to `out`.
#ifndef KEP_TOOLS_KEP_BUILD_KEP_BUILD_H_
#define KEP_TOOLS_KEP_BUILD_KEP_BUILD_H_

#include <ostream>
#include <string>
#include <vector>

namespace kep {
class FileSystem;
}  // namespace kep

namespace kep::build {

/// Exit statuses.
inline constexpr int kClean = 0;   // built (warnings allowed)
inline constexpr int kErrors = 1;  // at least one error; nothing written
inline constexpr int kUsage = 2;   // bad command line

/// Runs kep-build with `args` (without the program name); returns its exit
/// status.
int run_kep_build(const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err);

/// The same, every file read and written through `fs`.
int run_kep_build(const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err, FileSystem& fs);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_KEP_BUILD_H_
