/*
 * Reads kep-build's command line into Options and checks it before any build. parse_options() runs
 * an OptionReader over the arguments; it fills Options one field at a time and returns kClean or
 * the code from usage(). Once every argument is read, options_fit() checks that the chosen modes
 * go together. places_clash() is a separate step that asks the file system whether a path to be
 * written would land on a source, a story file or the output folder. --help and --version stop the
 * reading and set `done`, so no check follows them.
 */
#include "build_options.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "base/version.h"
#include "common/text.h"
#include "html_page.h"
#include "kep_build.h"
#include "story_compiler.h"
#include "story_output.h"

namespace kep::build {

namespace {

constexpr const char* kUsageText =
    "usage: kep-build [-o DIR] [--pages] [--map FILE [--episode N]] FILE...\n"
    "       kep-build --html OUT.html [--watch] [-o DIR] FILE...\n"
    "       kep-build --watch [-o DIR] FILE...\n"
    "       kep-build --check [-o DIR] FILE...\n"
    "       kep-build --show PAGE FILE...\n"
    "       kep-build --play PAGE FILE...\n"
    "       kep-build --help | --version\n";

constexpr const char* kHelpText =
    "Compiles Kep story sources (kep-story(5)) into the game's four data\n"
    "files, after laying every page out and playing every episode.\n"
    "\n"
    "  -o DIR, --output DIR  write the files into DIR (default: data)\n"
    "  --check               write nothing; fail if DIR's files differ\n"
    "  --show PAGE           print one page as the story page shows it;\n"
    "                        PAGE is a name, an id, or EPISODE:NAME\n"
    "  --play PAGE           play the story in the game, its episode\n"
    "                        starting at PAGE; write nothing\n"
    "  --html OUT.html       publish the story as one HTML file that plays\n"
    "                        in a browser; writes DIR only with -o\n"
    "  --watch               build again whenever a source changes\n"
    "  --pages               list every page: id, rows, characters, words\n"
    "  --map FILE            draw the story for Graphviz (\"-\": standard\n"
    "                        output), pages by name; --episode N: one episode\n"
    "  --help, --version     print this help or the version\n"
    "\n"
    "Exit status: 0 built, 1 errors (nothing written), 2 bad command line.\n";

int options_fit(const Options& options, std::ostream& err);

}  // namespace

// The problem is cut before it is made printable, so a character split by the cut prints as '?'.
// Returning kUsage lets each caller pass the status straight out.
int usage(std::ostream& err, const std::string& problem) {
  // The problem quotes the command line: made printable, as every message.
  err << "kep-build: " << tools::printable(tools::long_words_cut(problem))
      << "\n"
      << kUsageText;
  return kUsage;
}

namespace {

// Reads the arguments one by one, an option's value with it.
class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& args, Options& options,
               std::ostream& out, std::ostream& err)
      : args_(args), options_(options), out_(out), err_(err) {}

  int read(bool& done) {
    for (i_ = 0; i_ < args_.size() && !done_; ++i_) {
      const std::string& a = args_[i_];
      // An empty argument, a lone "-" and anything after "--" are taken as sources, even when they
      // start with '-'.
      int status = only_files_ || a.empty() || a[0] != '-' || a == "-"
                       ? (options_.files.push_back(a), kClean)
                       : read_option(a);
      if (status != kClean) return status;
    }
    done = done_;
    // After --help or --version the options are not checked, so "kep-build --help" with no sources
    // succeeds.
    return done_ ? kClean : options_fit(options_, err_);
  }

 private:
  // The argument after the option, when there is one.
  bool value(std::string& into) {
    if (i_ + 1 >= args_.size()) return false;
    // The next argument is taken whatever it looks like: "-o --pages" makes "--pages" the folder.
    // Advancing i_ keeps read() from seeing that argument again.
    into = args_[++i_];
    return true;
  }

  int read_option(const std::string& a) {
    if (a == "--") {
      only_files_ = true;
    } else if (a == "--watch") {
      options_.watch = true;
    } else if (a == "--pages") {
      options_.pages = true;
    } else if (a == "--check") {
      options_.check = true;
    } else if (a == "-h" || a == "--help") {
      out_ << kUsageText << "\n" << kHelpText;
      done_ = true;
    } else if (a == "--version") {
      out_ << "kep-build " << kVersion << "\n";
      done_ = true;
    } else {
      return read_valued(a);
    }
    return kClean;
  }

  // An option that takes a value, "--name VALUE" or "--name=VALUE".
  int read_valued(const std::string& a) {
    if (a == "-o" || a == "--output") {
      if (!value(options_.output)) return usage(err_, a + " needs a directory");
      options_.output_given = true;
    } else if (a.rfind("--output=", 0) == 0) {
      // Nine bytes is the length of "--output="; an empty value here is caught later by
      // options_fit().
      options_.output = a.substr(9);
      options_.output_given = true;
    } else if (a == "--play" || a == "--show") {
      std::string page;
      if (!value(page)) return usage(err_, a + " needs a page");
      (a == "--play" ? options_.play : options_.show) = page;
    } else if (a.rfind("--play=", 0) == 0) {
      // "--play=" and "--show=" are seven bytes long. An empty page is stored as given, and the
      // optional still counts as set.
      options_.play = a.substr(7);
    } else if (a.rfind("--show=", 0) == 0) {
      options_.show = a.substr(7);
    } else if (a == "--html" || a.rfind("--html=", 0) == 0) {
      if (!file_value(a, "--html", options_.html))
        return usage(err_, "--html needs a file");
    } else if (a == "--map" || a.rfind("--map=", 0) == 0) {
      if (!file_value(a, "--map", options_.map))
        return usage(err_, "--map needs a file (\"-\" for standard output)");
    } else if (a == "--episode" || a.rfind("--episode=", 0) == 0) {
      return read_episode(a);
    } else {
      // A short option joined to its value, such as "-oDIR", lands here as unknown.
      return usage(err_, "unknown option '" + a + "'");
    }
    return kClean;
  }

  // The file `a` names, as "--name FILE" or "--name=FILE"; false when none.
  bool file_value(const std::string& a, const std::string& name,
                  std::string& into) {
    if (a != name) {
      // Only the "--name=" form reaches here, so size() + 1 skips the '='. "--html=out.html" gives
      // "out.html", while "--html=" gives an empty value and so false.
      into = a.substr(name.size() + 1);
      return !into.empty();
    }
    return value(into) && !into.empty();
  }

  int read_episode(const std::string& a) {
    std::string n;
    if (a != "--episode")
      n = a.substr(10);
    else if (!value(n))
      n.clear();
    // Exactly one digit from 1 to 4 is accepted: "--episode=3" sets 3, while "03", "5" or a
    // missing value is refused.
    if (n.size() != 1 || n[0] < '1' || n[0] > '4')
      return usage(err_, "--episode needs an episode 1-4");
    options_.map_episode = n[0] - '0';
    return kClean;
  }

  const std::vector<std::string>& args_;
  Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::size_t i_ = 0;
  bool only_files_ = false;
  bool done_ = false;  // --help or --version said all
};

}  // namespace

int parse_options(const std::vector<std::string>& args, Options& options,
                  std::ostream& out, std::ostream& err, bool& done) {
  // `done` is reset before reading, so a failed parse never looks like --help.
  done = false;
  return OptionReader(args, options, out, err).read(done);
}

namespace {

// Whether the options given go together; says why not.
int options_fit(const Options& options, std::ostream& err) {
  if (options.files.empty()) return usage(err, "no story source given");
  // Reached when the folder was given as "--output=" or as an empty -o argument.
  if (options.output.empty()) return usage(err, "-o needs a directory");
  // The optionals and bools each count as 0 or 1, so --check with --watch gives 2 and is refused.
  // --html is not counted here and may go with --watch.
  int modes = options.check + options.show.has_value() +
              options.play.has_value() + options.watch;
  if (modes > 1)
    return usage(err, "--check, --show, --play and --watch do not go together");
  if (!options.html.empty() && (options.check || options.show || options.play))
    return usage(err, "--html does not go with --check, --show or --play");
  if (options.play && options.output_given)
    return usage(err, "--play builds into a folder of its own: no -o");
  if (options.map_episode != 0 && options.map.empty())
    return usage(err, "--episode draws the map: it needs --map FILE");
  if (options.map == "-" && options.pages)
    return usage(err, "--map - and --pages both write to standard output");
  return kClean;
}

// A source that is one of the files the build would write: an author who
// names a story file as a source (or the story folder as -o) would lose it.
std::string output_among_sources(FileSystem& fs, const Options& options) {
  // Only data files already in the folder are compared, and they are compared by device and inode.
  // So a source named through another path, or a hard link to a story file, is caught as well.
  for (int f = 0; f < kDataFiles; ++f) {
    std::string out = options.output + "/" + data_file_name(f);
    struct stat written;
    if (fs.stat(out, &written) != 0) continue;
    for (const std::string& source : options.files) {
      struct stat read;
      if (fs.stat(source, &read) == 0 && read.st_dev == written.st_dev &&
          read.st_ino == written.st_ino)
        return source + ": a source the build would write over (as " + out +
               "): give -o another folder";
    }
  }
  return "";
}

// A map written into the output folder, over a story file or beside them,
// would destroy a story file or be lost with the old folder when the build
// replaces it: the map's folder (through a link, the folder of the file it
// leads to) must be another.
std::string map_in_output(FileSystem& fs, const Options& options) {
  if (options.map.empty() || options.map == "-") return "";
  std::string map = options.map;
  char resolved[PATH_MAX];
  struct stat st;
  // A map that already exists is followed through links to its real place; a map not yet made is
  // judged by the path given.
  if (fs.stat(map, &st) == 0 && ::realpath(map.c_str(), resolved) != nullptr)
    map = resolved;
  std::size_t slash = map.rfind('/');
  // For example, "map.dot" gives ".", "/map.dot" gives "/", and "out/map.dot" gives "out".
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : map.substr(0, slash);
  struct stat output, in;
  // An output folder or map folder that does not exist yet, or cannot be looked up, is no clash.
  if (fs.stat(options.output, &output) != 0 || fs.stat(folder, &in) != 0 ||
      output.st_dev != in.st_dev || output.st_ino != in.st_ino)
    return "";
  return options.map + ": the map would be written into " + options.output +
         ", the story's own folder: write the map elsewhere";
}

}  // namespace

std::string places_clash(FileSystem& fs, const Options& options) {
  // --show and --play are checked for nothing here.
  if (options.show || options.play) return "";
  // Without -o, --html writes only the page: no story folder to clash.
  const bool writes_story = options.html.empty() || options.output_given;
  std::string clash = writes_story ? map_in_output(fs, options) : "";
  // Under --check only the map's folder is checked. The first clash found is the one returned.
  if (clash.empty() && !options.check && writes_story)
    clash = output_among_sources(fs, options);
  if (clash.empty() && !options.check && !options.html.empty())
    clash = html_path_clash(fs, options.html, options.files, options.output);
  return clash;
}

}  // namespace kep::build
