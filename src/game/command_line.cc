/*
 * Turns the program's arguments into one CommandLine and answers every action except play on the
 * given streams. parse_command_line decides the action and checks any DIR with stat before a
 * screen is used. answer_command_line then prints the help, the version or the usage error and
 * returns the exit status. An argument echoed in a report passes through shown first.
 */
#include "game/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/run_stop.h"
#include "base/version.h"
#include "data/story_files.h"

namespace kep {

namespace {

// Exit status both for a usage error and for output that could not be written.
constexpr int kUsage = 2;

constexpr const char* kUsageLines =
    "Usage: kep [DIR]\n"
    "       kep --help | --version\n";

// The help, around the folder of the installed story.
constexpr const char* kHelpAbove = R"(
A comic text adventure for character terminals, in four episodes.
Plays the story in DIR: a folder holding data/, or data/ itself.
Without DIR, plays ./data when the current folder has a story there,
otherwise the story installed with the game:
  )";
constexpr const char* kHelpBelow = R"(

Type a digit and Enter to pick a menu entry or a choice; Ctrl-C ends
the game at once. A trace of every step of the story goes to standard
output: kep >trace.log keeps it apart.

  -h, --help  show this help and exit
  --version   show the version and exit

See kep(6); authors write stories with kep-build(1).
)";

// An argument as a report shows it: no terminal commands, and one too long
// for a line as its first and last 100 characters.
std::string shown(const std::string& arg) {
  // Above 200 characters, for example 250, it keeps characters 0-99 and 150-249, joined by three
  // dots.
  if (arg.size() > 200)
    return report_text(arg.data(), 100) + "..." +
           report_text(arg.data() + arg.size() - 100, 100);
  return report_text(arg.data(), arg.size());
}

CommandLine usage_error(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.problem = std::move(problem);
  return line;
}

// Writes `text` to `out`; on a failed write, one line on `err`, status 2.
int write_out(const std::string& text, std::FILE* out, std::FILE* err) {
  // Cleared first so that the report names a system error only when the write or the flush set
  // one; otherwise it says "write error".
  errno = 0;
  std::fputs(text.c_str(), out);
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  std::fprintf(err, "kep: cannot write standard output: %s\n",
               errno != 0 ? std::strerror(errno) : "write error");
  return kUsage;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  bool options_done = false;
  for (const std::string& arg : args) {
    // Only arguments of two or more characters starting with '-' are options, so a lone '-' is
    // taken as DIR; after "--" nothing is.
    if (!options_done && arg.size() >= 2 && arg[0] == '-') {
      // Help and version answer at once, even after a DIR; only an unknown option met earlier
      // comes first, so "-x --help" is a usage error.
      if (arg == "--help" || arg == "-h")
        return {CommandLine::Action::kHelp, {}, ""};
      if (arg == "--version") return {CommandLine::Action::kVersion, {}, ""};
      if (arg == "--") {
        options_done = true;
        continue;
      }
      return usage_error("unknown option '" + shown(arg) + "'");
    }
    // A second non-option, before or after "--", is refused rather than replacing the first.
    if (line.dir) return usage_error("more than one DIR");
    line.dir = arg;
  }
  if (line.dir) {
    struct stat st {};
    // stat follows links, so a link to a folder is accepted; on failure the errno text is
    // appended, such as "No such file or directory".
    if (::stat(line.dir->c_str(), &st) != 0)
      return usage_error("DIR '" + shown(*line.dir) +
                         "': " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
      return usage_error("DIR '" + shown(*line.dir) + "' is not a folder");
  }
  return line;
}

int answer_command_line(const CommandLine& line,
                        std::string_view installed_story, std::FILE* out,
                        std::FILE* err) {
  switch (line.action) {
    case CommandLine::Action::kHelp: {
      std::string installed(installed_story);
      // An empty path means the game's own folder was not found; the help still prints, with this
      // note in place of the path.
      if (installed.empty()) {
        installed = "(the game's own folder cannot be found)";
      } else if (!holds_story_file(installed)) {
        installed += " (no story there)";
      }
      return write_out(
          std::string(kUsageLines) + kHelpAbove + installed + kHelpBelow, out,
          err);
    }
    case CommandLine::Action::kVersion:
      return write_out(std::string("kep ") + kVersion + "\n", out, err);
    case CommandLine::Action::kUsageError:
      std::fprintf(err, "kep: %s\n%sTry 'kep --help' for more information.\n",
                   line.problem.c_str(), kUsageLines);
      return kUsage;
    // Nothing to answer: status 0, and the caller goes on to play.
    case CommandLine::Action::kPlay: break;
  }
  return 0;
}

}  // namespace kep
