#include "kep_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

#include "base/file_system.h"
#include "base/run_stop.h"
#include "base/version.h"
#include "common/printer.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "data/story_files.h"
#include "story_check.h"
#include "story_map.h"
#include "story_show.h"

namespace kep::check {

namespace {

constexpr const char* kProgram = "kep-check";

constexpr const char* kUsageLine =
    "Usage: kep-check [--map FILE [--episode N]] [--show EPISODE:ID] [DIR]\n";

constexpr const char* kHelp =
    "Checks the four story files of the game in DIR (default ./data) the way\n"
    "the game reads and plays them, reports what would stop the game, trap\n"
    "the player or is probably not what the author meant, and sums up what\n"
    "each episode reaches. DIR may also be a folder that holds data/.\n"
    "\n"
    "  --map FILE         also write the story as a Graphviz map to FILE\n"
    "                     (\"-\" for standard output); view it with\n"
    "                     dot -Tsvg FILE -o map.svg\n"
    "  --episode N        draw only what episode N (1-4) reaches\n"
    "  --show EPISODE:ID  print that page as the 80x40 story page shows it\n"
    "                     (for example --show 1:001)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Findings are printed as \"path:line: error: ...\", \"warning:\" or "
    "\"note:\",\n"
    "then the summary of each episode and one count line. Exit status: 0\n"
    "without errors, 1 with errors, 2 for a usage error or lost output.\n"
    "See kep-check(1).\n";

// An argument as a message shows it: no terminal commands.
std::string shown(const std::string& arg) {
  return tools::printable(tools::long_words_cut(arg));
}

// The findings of the check as kep-check prints them: at their place in the
// story files, pages named by their records' ids.
class PrintedFindings : public FindingSink {
 public:
  explicit PrintedFindings(tools::DiagnosticPrinter& printer)
      : printer_(printer) {}
  void report(Finding f) override { printer_.report(in_words(f)); }

 private:
  tools::Diagnostic in_words(const Finding& f) const {
    tools::Diagnostic d;
    d.severity = f.severity;
    d.file = f.file;  // the printer names the files as the story does
    d.line = f.line;
    d.column = f.column;
    d.message = finding_message(f, names_);
    for (const Finding& n : f.notes) d.notes.push_back(in_words(n));
    return d;
  }
  tools::DiagnosticPrinter& printer_;
  PageNames names_;
};

int usage_error(std::ostream& err, const std::string& problem) {
  err << kProgram << ": " << tools::printable(problem) << "\n"
      << kUsageLine << "Try 'kep-check --help' for more information.\n";
  return kUsage;
}

// Output that could not be written: one line, and the run ends.
int lost_output(std::ostream& err, const std::string& where, int error) {
  err << kProgram << ": cannot write " << where << ": "
      << (error != 0 ? std::strerror(error) : "write error") << "\n";
  return kUsage;
}

// Flushes `out`; false when anything written to it was lost, with the
// reason of the last failed write (errno is cleared before each output).
bool flushed(std::ostream& out, int& error) {
  out.flush();
  error = errno;
  return static_cast<bool>(out);
}

struct Options {
  std::string dir{kDataDirectory};
  std::string map_path;
  int episode = 0;
  std::string show;
};

}  // namespace

namespace {

// Reads `args` into `o`, an option's value with it.
class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& args, Options& o,
               std::ostream& out, std::ostream& err)
      : args_(args), o_(o), out_(out), err_(err) {}

  // A status when the run ends here (--help, --version, a bad command
  // line), or none.
  std::optional<int> read() {
    bool have_dir = false;
    bool options_done = false;
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& arg = args_[i_];
      if (options_done || arg.size() < 2 || arg[0] != '-') {
        if (have_dir) return usage_error(err_, "more than one DIR");
        o_.dir = arg;
        have_dir = true;
      } else if (arg == "--help" || arg == "--version") {
        return print_and_end(arg);
      } else if (arg == "--") {
        options_done = true;
      } else if (std::optional<int> status = read_valued(arg)) {
        return status;
      }
    }
    if (o_.episode != 0 && o_.map_path.empty())
      return usage_error(err_, "--episode draws the map: it needs --map FILE");
    return std::nullopt;
  }

 private:
  int print_and_end(const std::string& arg) {
    int error = 0;
    errno = 0;
    if (arg == "--help")
      out_ << kUsageLine << "\n" << kHelp;
    else
      out_ << kProgram << " " << kVersion << "\n";
    return flushed(out_, error) ? kClean
                                : lost_output(err_, "standard output", error);
  }

  // An option that takes a value; a status when the value is wrong or the
  // option unknown.
  std::optional<int> read_valued(const std::string& arg) {
    if (is(arg, "map")) {
      if (!value(arg, "map", o_.map_path))
        return usage_error(err_, "--map needs a FILE");
    } else if (is(arg, "episode")) {
      std::string n;
      if (!value(arg, "episode", n) || n.size() != 1 || n[0] < '1' ||
          n[0] > '4')
        return usage_error(err_, "--episode needs an episode 1-4");
      o_.episode = n[0] - '0';
    } else if (is(arg, "show")) {
      std::string page;
      if (!value(arg, "show", page) || show_key(page).empty())
        return usage_error(err_,
                           "--show needs EPISODE:ID, a page such as 1:001");
      o_.show = show_key(page);
    } else {
      return usage_error(err_, "unknown option '" + shown(arg) + "'");
    }
    return std::nullopt;
  }

  static bool is(const std::string& arg, const char* name) {
    std::string flag = std::string("--") + name;
    return arg == flag || arg.rfind(flag + "=", 0) == 0;
  }

  // "--name VALUE" or "--name=VALUE"; false when empty.
  bool value(const std::string& arg, const char* name, std::string& to) {
    std::string flag = std::string("--") + name;
    if (arg == flag) {
      if (i_ + 1 == args_.size()) return false;
      to = args_[++i_];
    } else {
      to = arg.substr(flag.size() + 1);
    }
    return !to.empty();
  }

  const std::vector<std::string>& args_;
  Options& o_;
  std::ostream& out_;
  std::ostream& err_;
  std::size_t i_ = 0;
};

// Whether the map would be written over one of the story files, and lose
// it; says so.
bool map_over_story(const Options& o, std::ostream& err) {
  struct stat map;
  if (o.map_path.empty() || o.map_path == "-" ||
      ::stat(o.map_path.c_str(), &map) != 0)
    return false;
  for (int f = 0; f < kFileCount; ++f) {
    std::string path = data_path(data_directory(o.dir), tools::data_file(f));
    struct stat story_file;
    if (::stat(path.c_str(), &story_file) == 0 &&
        story_file.st_dev == map.st_dev && story_file.st_ino == map.st_ino) {
      err << kProgram << ": " << shown(o.map_path)
          << ": the map would be written over " << shown(path)
          << ", which it checks: write the map elsewhere\n";
      return true;
    }
  }
  return false;
}

// What goes to standard output or the map's file comes first: when it
// cannot be written, that one line is all the run says. Each returns a
// status when the run ends there, or sets the note that says why nothing
// was written.
std::optional<int> show_first(const StoryModel& story, const StoryWalk* walk,
                              const Options& o, std::ostream& out,
                              std::ostream& err, std::string& not_shown) {
  int error = 0;
  if (o.show.empty()) return std::nullopt;
  if (!walk) {
    not_shown = "no page shown: the story files could not all be read";
  } else if (errno = 0; !show_page(story, o.show, out)) {
    err << kProgram << ": --show: no page index record is \"" << shown(o.show)
        << "\"\n";
    return kUsage;
  } else if (!flushed(out, error)) {
    return lost_output(err, "standard output", error);
  }
  return std::nullopt;
}

std::optional<int> draw_first(const StoryModel& story, const StoryWalk* walk,
                              const Options& o, std::ostream& out,
                              std::ostream& err, std::string& not_drawn) {
  int error = 0;
  if (o.map_path.empty()) return std::nullopt;
  if (!walk) {
    not_drawn = "no map written: the story files could not all be read";
  } else if (o.map_path == "-") {
    errno = 0;
    write_map(story, *walk, out, o.episode);
    if (!flushed(out, error)) return lost_output(err, "standard output", error);
  } else {
    // Whole or not at all: a map cut short by a full disk never replaces
    // the last one.
    Status written = tools::replace_file(
        real_file_system(), o.map_path, [&](std::ostream& drawn) {
          write_map(story, *walk, drawn, o.episode);
        });
    if (!written.ok()) {
      err << kProgram << ": cannot write the map to " << shown(o.map_path)
          << ": " << tools::printable(written.detail()) << "\n";
      return kUsage;
    }
  }
  return std::nullopt;
}

// A note about `file` as a whole, when there is one to say.
void note_about(tools::DiagnosticPrinter& printer, const std::string& file,
                const std::string& note) {
  if (note.empty()) return;
  tools::Diagnostic d;
  d.file = printer.add_file(file);
  d.message = note;
  printer.report(std::move(d));
}

// The findings, the notes, the episodes' summaries and the count line.
int report(const StoryModel& story, const StoryWalk* walk, const Options& o,
           std::ostream& err, const std::string& not_shown,
           const std::string& not_drawn) {
  tools::DiagnosticPrinter printer(
      err, kProgram, {std::begin(story.paths), std::end(story.paths)});
  printer.group_repeats();
  PrintedFindings sink(printer);
  report_findings(story, walk, sink);
  note_about(printer, o.map_path, not_drawn);
  note_about(printer, "--show", not_shown);
  if (walk)
    for (const std::string& line : summary_lines(story, *walk))
      printer.print_line(line);
  printer.print_summary();
  return printer.errors() > 0 ? kErrors : kClean;
}

}  // namespace

int run_kep_check(const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
  Options o;
  if (std::optional<int> status = OptionReader(args, o, out, err).read())
    return *status;
  if (map_over_story(o, err)) return kUsage;
  StoryModel story = read_story(data_directory(o.dir));
  std::optional<StoryWalk> walked;
  if (story.complete()) walked = walk_story(story);
  const StoryWalk* walk = walked ? &*walked : nullptr;
  std::string not_shown, not_drawn;
  if (auto status = show_first(story, walk, o, out, err, not_shown))
    return *status;
  if (auto status = draw_first(story, walk, o, out, err, not_drawn))
    return *status;
  return report(story, walk, o, err, not_shown, not_drawn);
}

}  // namespace kep::check
