#include "kep_build.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "base/run_stop.h"
#include "base/version.h"
#include "build_diagnostics.h"
#include "common/page_drawing.h"
#include "file_system.h"
#include "kep-check/story_check.h"
#include "source_text.h"
#include "story/page_geometry.h"
#include "story_compiler.h"
#include "story_output.h"

namespace kep::build {

namespace {

constexpr const char* kUsageText =
    "usage: kep-build [-o DIR] FILE...\n"
    "       kep-build --check [-o DIR] FILE...\n"
    "       kep-build --show PAGE FILE...\n"
    "       kep-build --help | --version\n";

constexpr const char* kHelpText =
    "Compiles Kep story sources (kep-story(5)) into the game's four data\n"
    "files, after laying every page out and playing every episode.\n"
    "\n"
    "  -o DIR, --output DIR  write the files into DIR (default: data)\n"
    "  --check               write nothing; fail if DIR's files differ\n"
    "  --show PAGE           print one page as the story page shows it;\n"
    "                        PAGE is a name, an id, or EPISODE:NAME\n"
    "  --help, --version     print this help or the version\n"
    "\n"
    "Exit status: 0 built, 1 errors (nothing written), 2 bad command line.\n";

// Sources larger than this are refused: no story comes near it.
constexpr std::size_t kMaxSourceBytes = 16 << 20;

struct Options {
  std::string output = "data";
  bool check = false;
  std::optional<std::string> show;
  std::vector<std::string> files;
};

// The signals that would end a build from the terminal. They are held while
// the files are staged, checked and moved into place, so that the data
// directory holds either the old files or the new ones, and no staging
// directory is left behind; one that arrives meanwhile acts right after.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
      sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

std::string temp_parent() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// ---------------------------------------------------------------------------
// Findings of the story check, reported at the source: each record's line
// maps to the place in the source it came from, and pages are named as their
// author named them.

class AuthorsNames : public check::PageNames {
 public:
  explicit AuthorsNames(const CompiledStory& story) {
    for (const EpisodeSource& e : story.episodes)
      for (const PageSource& p : e.pages)
        if (!p.name.empty()) names_[p.id] = p.name;
  }
  // "page "crate" (104)", or "page 104" for a page without a name.
  std::string page(const tools::PageRef& p) const override {
    const std::string* name = name_of(p);
    return "page " + (name ? "\"" + *name + "\" (" + id(p) + ")" : id(p));
  }
  std::string short_page(const tools::PageRef& p) const override {
    return page(p);
  }
  std::string route_page(const tools::PageRef& p) const override {
    const std::string* name = name_of(p);
    return name ? *name : id(p);
  }

 private:
  static std::string id(const tools::PageRef& p) {
    return report_text(p.id(), 3);
  }
  const std::string* name_of(const tools::PageRef& p) const {
    auto it = names_.find(std::string(p.id(), 3));
    return it == names_.end() ? nullptr : &it->second;
  }
  std::map<std::string, std::string> names_;  // id -> name
};

void report_check(const CompiledStory& story,
                  const std::vector<tools::Finding>& findings,
                  Diagnostics& out) {
  bool built[5] = {};
  for (const EpisodeSource& e : story.episodes)
    if (e.digit >= 1 && e.digit <= 4) built[e.digit] = true;
  AuthorsNames names(story);
  auto place = [&](const tools::Finding& f) -> Location {
    if (f.file < 0) return {};
    const std::vector<Location>& lines = story.sources[f.file];
    if (f.line >= 1 && f.line <= lines.size()) return lines[f.line - 1];
    if (!lines.empty()) return {lines.front().file, 0, 0};
    return {};
  };
  for (const tools::Finding& f : findings) {
    // An episode without a source has no start record; the summary says
    // what that means once.
    if (f.kind == tools::FindingKind::kNoStartRecord && f.episode >= 1 &&
        f.episode <= 4 && !built[f.episode])
      continue;
    std::string message = check::finding_message(f, names);
    Diagnostic* added = nullptr;
    switch (f.severity) {
      case Severity::kError: added = &out.error(place(f), message); break;
      case Severity::kWarning: added = &out.warning(place(f), message); break;
      case Severity::kNote: added = &out.remark(place(f), message); break;
    }
    for (const tools::Finding& n : f.notes)
      Diagnostics::note(*added, place(n), check::finding_message(n, names));
  }
}

// ---------------------------------------------------------------------------

int usage(std::ostream& err, const std::string& problem) {
  // The problem quotes the command line: made printable, as every message.
  err << "kep-build: " << tools::printable(problem) << "\n" << kUsageText;
  return kUsage;
}

int parse_options(const std::vector<std::string>& args, Options& options,
                  std::ostream& out, std::ostream& err, bool& done) {
  done = false;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (only_files || a.empty() || a[0] != '-' || a == "-") {
      options.files.push_back(a);
    } else if (a == "--") {
      only_files = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(options.output)) return usage(err, a + " needs a directory");
    } else if (a.rfind("--output=", 0) == 0) {
      options.output = a.substr(9);
    } else if (a == "--show") {
      std::string page;
      if (!value(page)) return usage(err, "--show needs a page");
      options.show = page;
    } else if (a.rfind("--show=", 0) == 0) {
      options.show = a.substr(7);
    } else if (a == "--check") {
      options.check = true;
    } else if (a == "-h" || a == "--help") {
      out << kUsageText << "\n" << kHelpText;
      done = true;
      return kClean;
    } else if (a == "--version") {
      out << "kep-build " << kVersion << "\n";
      done = true;
      return kClean;
    } else {
      return usage(err, "unknown option '" + a + "'");
    }
  }
  if (options.files.empty()) return usage(err, "no story source given");
  if (options.output.empty()) return usage(err, "-o needs a directory");
  if (options.show && options.check)
    return usage(err, "--show and --check do not go together");
  return kClean;
}

// Finds the page that --show names.
const CompiledPage* find_shown(const CompiledStory& story,
                               const std::string& wanted,
                               std::string& problem) {
  std::string name = wanted;
  int digit = 0;
  if (wanted.size() > 2 && wanted[1] == ':' && wanted[0] >= '1' &&
      wanted[0] <= '4') {
    digit = wanted[0] - '0';
    name = wanted.substr(2);
  }
  std::vector<const CompiledPage*> found;
  std::vector<std::string> names;
  for (const CompiledPage& p : story.pages) {
    const PageSource& page = story.source_of(p);
    int d = story.episodes[p.episode].digit;
    if (digit != 0 && d != digit) continue;
    if (page.name == name || page.id == name) found.push_back(&p);
    if (!page.name.empty()) names.push_back(page.name);
  }
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    problem = "no page \"" + wanted + "\"";
    std::string guess = closest_name(name, names);
    if (!guess.empty()) problem += "; did you mean \"" + guess + "\"?";
  } else {
    problem = "\"" + wanted +
              "\" names a page in more than one episode: "
              "write EPISODE:" +
              name + ", as 1:" + name;
  }
  return nullptr;
}

void show_page(const CompiledStory& story, const CompiledPage& p,
               std::ostream& out) {
  const EpisodeSource& episode = story.episodes[p.episode];
  const PageSource& page = story.source_of(p);
  char digit = static_cast<char>('0' + episode.digit);
  GameState ws;
  // The story page shows the file's last start record whatever the episode.
  const EpisodeSource* last_built = &episode;
  for (const EpisodeSource& e : story.episodes)
    if (!e.pages.empty()) last_built = &e;
  const EpisodeSource& last = *last_built;
  ws.ws_story_start.ws_story_start_episode[0] =
      static_cast<char>('0' + last.digit);
  const PageSource* start = &last.pages.front();
  for (const PageSource& candidate : last.pages)
    if (!last.start.empty() &&
        (candidate.name == last.start || candidate.id == last.start))
      start = &candidate;
  std::memcpy(ws.ws_story_start.ws_story_start_id, start->id.data(), 3);
  ws.ws_story.ws_story_episode[0] = digit;
  std::memcpy(ws.ws_story.ws_story_id, page.id.data(), 3);
  std::memcpy(ws.ws_current_story_id, page.id.data(), 3);
  ws.ws_story_text.ws_story_text_episode[0] = digit;
  std::memcpy(ws.ws_story_text.ws_story_text_id, page.id.data(), 3);
  std::memset(ws.ws_story_text.ws_story_text_body, ' ',
              sizeof ws.ws_story_text.ws_story_text_body);
  std::memcpy(
      ws.ws_story_text.ws_story_text_body, p.text.data(),
      std::min(p.text.size(), sizeof ws.ws_story_text.ws_story_text_body));
  for (int slot = 0; slot < 4; ++slot) {
    WsChoice& c = ws.ws_story.ws_choice[slot];
    std::memset(c.ws_choice_text, ' ', sizeof c.ws_choice_text);
    if (slot < static_cast<int>(p.choices.size()))
      std::memcpy(c.ws_choice_text, p.choices[slot].data(),
                  std::min(p.choices[slot].size(), sizeof c.ws_choice_text));
  }
  for (const std::string& line : tools::draw_story_page(ws))
    out << line << '\n';
  out << "\n";
  for (std::size_t slot = 0; slot < p.choices.size(); ++slot) {
    const ChoiceSource& c = page.choices[slot];
    out << "  " << slot + 1 << " -> "
        << (c.destination == "end"
                ? std::string(page.ending == Ending::kWon ? "end (won)"
                                                          : "end (lost)")
                : c.destination + " (" + p.destinations[slot] + ")")
        << '\n';
  }
}

std::string label_list(const std::vector<std::string>& labels) {
  if (labels.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < labels.size(); ++i)
    text += (i ? ", " : "") + labels[i];
  return text;
}

// One line per episode: what the author can check at a glance.
void print_summary(const CompiledStory& story, const Diagnostics& names,
                   const std::string& output, std::ostream& out) {
  auto label = [](const PageSource& page) {
    return page.name.empty() ? page.id : page.name + " (" + page.id + ")";
  };
  for (std::size_t e = 0; e < story.episodes.size(); ++e) {
    const EpisodeSource& episode = story.episodes[e];
    std::vector<std::string> won, lost;
    for (const PageSource& page : episode.pages) {
      if (page.ending == Ending::kWon) won.push_back(label(page));
      if (page.ending == Ending::kLost) lost.push_back(label(page));
    }
    out << "episode " << episode.digit << " ("
        << tools::printable(names.file_name(episode.where.file))
        << "): " << counted(static_cast<int>(episode.pages.size()), "page");
    if (story.starts[e] >= 0)
      out << " from " << label(episode.pages[story.starts[e]]);
    out << "\n  won endings (" << won.size() << "): " << label_list(won)
        << "\n  lost endings (" << lost.size() << "): " << label_list(lost)
        << '\n';
  }
  if (!output.empty()) out << "wrote " << tools::printable(output) << '\n';
}

std::string missing_episodes(const CompiledStory& story) {
  bool built[5] = {};
  for (const EpisodeSource& e : story.episodes)
    if (e.digit >= 1 && e.digit <= 4) built[e.digit] = true;
  std::vector<std::string> missing;
  for (int d = 1; d <= 4; ++d)
    if (!built[d]) missing.push_back(std::to_string(d));
  if (missing.empty()) return "";
  std::string list;
  for (std::size_t i = 0; i < missing.size(); ++i)
    list += (i == 0                    ? ""
             : i + 1 == missing.size() ? " and "
                                       : ", ") +
            missing[i];
  bool one = missing.size() == 1;
  return std::string(one ? "episode " : "episodes ") + list +
         (one ? " has" : " have") + " no source: the game's menu still lists " +
         (one ? "it" : "them") + ", and choosing " + (one ? "it" : "one") +
         " ends the game with \"has no start record\"";
}

// A source that is one of the files the build would write: an author who
// names a story file as a source (or the story folder as -o) would lose it.
std::string output_among_sources(FileSystem& fs, const Options& options) {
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

}  // namespace

int run_kep_build(const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
  return run_kep_build(args, out, err, real_file_system());
}

int run_kep_build(const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err, FileSystem& fs) {
  Options options;
  bool done = false;
  int status = parse_options(args, options, out, err, done);
  if (status != kClean || done) return status;
  if (!options.show && !options.check) {
    std::string clash = output_among_sources(fs, options);
    if (!clash.empty()) {
      err << "kep-build: " << tools::printable(clash) << "\n";
      return kUsage;
    }
  }

  Diagnostics diagnostics;
  std::vector<SourceText> sources;
  for (const std::string& path : options.files) {
    int file = diagnostics.add_file(path);
    std::string bytes;
    Status read = read_whole_file(fs, path, bytes, kMaxSourceBytes);
    if (!read.ok()) {
      diagnostics.error({file, 0, 0}, read.reason());
      continue;
    }
    sources.push_back(read_source(file, bytes, diagnostics));
  }
  CompiledStory story = compile_story(sources, page_geometry(), diagnostics);

  const CompiledPage* shown = nullptr;
  if (options.show) {
    std::string problem;
    shown = find_shown(story, *options.show, problem);
    if (!shown) diagnostics.error({}, "--show: " + problem);
  }

  std::string written;
  if (diagnostics.errors() == 0) {
    HeldSignals held;
    bool writing = !options.check && !options.show;
    // A check or a preview plays the story in a folder of its own.
    StoryOutput output(fs,
                       writing ? options.output : temp_parent() + "/kep-build");
    Status s = output.write(story.files);
    if (!s.ok()) diagnostics.error({}, s.report());
    if (diagnostics.errors() == 0) {
      check::CheckResult checked = check::check_story(output.fresh());
      report_check(story, checked.findings.all(), diagnostics);
    }
    if (diagnostics.errors() == 0 && options.check) {
      for (int f = 0; f < kDataFiles; ++f) {
        std::string path = options.output + "/" + data_file_name(f);
        std::string bytes;
        Status read =
            read_whole_file(fs, path, bytes, story.files[f].size() + 1);
        if (!read.ok() || bytes != story.files[f])
          diagnostics.error({}, path +
                                    " is not what the sources make: run "
                                    "kep-build to rebuild it");
      }
    }
    if (diagnostics.errors() == 0 && writing) {
      s = output.put_in_place();
      if (s.ok())
        written = options.output;
      else
        diagnostics.error({}, s.report());
    }
  }

  std::string missing = missing_episodes(story);
  if (!missing.empty() && !options.show && diagnostics.errors() == 0)
    diagnostics.remark({}, missing);
  if (shown && !shown->text.empty()) show_page(story, *shown, out);
  if (diagnostics.errors() == 0 && !options.show)
    print_summary(story, diagnostics, written, out);
  diagnostics.print(err);
  return diagnostics.errors() == 0 ? kClean : kErrors;
}

}  // namespace kep::build
