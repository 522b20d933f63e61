#include "kep_build.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/file_system.h"
#include "base/run_stop.h"
#include "build_diagnostics.h"
#include "build_options.h"
#include "build_views.h"
#include "common/replace_file.h"
#include "html_page.h"
#include "kep-check/story_check.h"
#include "play.h"
#include "source_text.h"
#include "story/page_geometry.h"
#include "story_compiler.h"
#include "story_output.h"
#include "watch.h"

namespace kep::build {

namespace {

// Sources larger than this are refused: no story comes near it.
constexpr std::size_t kMaxSourceBytes = 16 << 20;

// Creates `dir` and the folders above it that are missing, as mkdir -p
// does; on failure the report names the folder that could not be made
// ("PART: strerror"), or says that `dir` is not a folder.
Status make_directories(const std::string& dir) {
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    const int error = errno;
    return Status::error(code_of_errno(error), part, std::strerror(error));
  }
  struct stat st;
  const StatusCode code = ::stat(dir.c_str(), &st) != 0 ? code_of_errno(errno)
                          : !S_ISDIR(st.st_mode)        ? StatusCode::kNotAFile
                                                        : StatusCode::kOk;
  if (code == StatusCode::kOk) return Status();
  return Status::error(code, "", dir + " is not a directory");
}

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

// While watching: the pages of `story` whose ids are not those they had in
// the last build (`kept`), as "tea 102 -> 105"; "" when none moved.
std::string moved_ids(const PageIds& kept, const CompiledStory& story) {
  std::string moved;
  for (const auto& [page, id] : page_ids(story)) {
    auto it = kept.find(page);
    if (it == kept.end() || it->second == id) continue;
    moved += (moved.empty() ? "" : ", ") + page.second + " " + it->second +
             " -> " + id;
  }
  return moved;
}

// One build of the sources, as the options ask: read and compiled; then,
// with no error, staged, played by the check and written where the options
// say, each step taken only while there is still no error; then reported.
// With --play and no error, `play` says where to play. While watching,
// `kept` holds the ids of the last build written, and then of this one.
class Build {
 public:
  Build(const Options& options, std::ostream& out, FileSystem& fs, Play* play,
        PageIds* kept)
      : options_(options), out_(out), fs_(fs), play_(play), kept_(kept) {}

  // Returns the build's exit status.
  int run(std::ostream& err) {
    compile();
    find_shown_page();
    if (diagnostics_.errors() == 0) stage_and_write();
    report(err);
    return diagnostics_.errors() == 0 ? kClean : kErrors;
  }

 private:
  using Step = void (Build::*)(StoryOutput& output);

  void compile() {
    std::vector<SourceText> sources;
    for (const std::string& path : options_.files) {
      int file = diagnostics_.add_file(path);
      std::string bytes;
      Status read = read_whole_file(fs_, path, bytes, kMaxSourceBytes);
      if (!read.ok()) {
        diagnostics_.error({file, 0, 0}, read.reason());
        continue;
      }
      sources.push_back(read_source(file, bytes, diagnostics_));
    }
    story_ =
        compile_story(sources, page_geometry(), diagnostics_,
                      kept_ != nullptr && !kept_->empty() ? kept_ : nullptr);
  }

  void find_shown_page() {
    const std::optional<std::string>& wanted =
        options_.show ? options_.show : options_.play;
    if (!wanted) return;
    Status found = find_shown(story_, *wanted, shown_);
    if (!found.ok())
      diagnostics_.error(
          {}, (options_.show ? "--show: " : "--play: ") + found.report());
  }

  // Under held signals, so that the story folder is old or new, never half.
  void stage_and_write() {
    HeldSignals held;
    writing_ = !options_.check && !options_.show && !options_.play &&
               (options_.html.empty() || options_.output_given);
    if (writing_) make_output_parents();
    // A check, a preview or a play plays the story in a folder of its own.
    StoryOutput output(
        fs_, writing_ ? options_.output : temp_parent() + "/kep-build");
    for (Step step :
         {&Build::stage, &Build::check_staged, &Build::compare_with_output,
          &Build::publish, &Build::put_in_place, &Build::ready_play}) {
      if (diagnostics_.errors() != 0) break;
      (this->*step)(output);
    }
  }

  // The folders above the output folder, which the build makes whole.
  void make_output_parents() {
    std::size_t slash = options_.output.find_last_not_of('/');
    slash =
        slash == std::string::npos ? slash : options_.output.rfind('/', slash);
    if (slash == std::string::npos || slash == 0) return;
    Status made = make_directories(options_.output.substr(0, slash));
    if (!made.ok())
      diagnostics_.error(
          {}, "cannot create " + options_.output + ": " + made.report());
  }

  void stage(StoryOutput& output) {
    Status s = output.write(story_.files);
    if (!s.ok()) diagnostics_.error({}, s.report());
  }

  void check_staged(StoryOutput& output) {
    checked_ = check::check_story(output.fresh());
    report_check(story_, checked_->findings.all(), diagnostics_);
    if (options_.map.empty()) return;
    Status written = write_named_map(fs_, story_, *checked_, options_, out_);
    if (!written.ok())
      diagnostics_.error({}, "cannot write the map to " + options_.map + ": " +
                                 written.detail());
  }

  // --check: the output folder's files must be what the sources make.
  void compare_with_output(StoryOutput&) {
    if (!options_.check) return;
    for (int f = 0; f < kDataFiles; ++f) {
      std::string path = options_.output + "/" + data_file_name(f);
      std::string bytes;
      Status read =
          read_whole_file(fs_, path, bytes, story_.files[f].size() + 1);
      if (!read.ok() || bytes != story_.files[f])
        diagnostics_.error({}, path +
                                   " is not what the sources make: run "
                                   "kep-build to rebuild it");
    }
  }

  // The page first: when it cannot be written, neither is the folder.
  void publish(StoryOutput&) {
    if (options_.html.empty()) return;
    const std::string page = find_page_folder(program_folder());
    if (page.empty()) {
      diagnostics_.error({}, options_.html +
                                 ": cannot write: the published page is not "
                                 "installed beside kep-build (on Debian it "
                                 "comes with the kep-web package)");
      return;
    }
    Status s = publish_html(fs_, options_.html, page, story_.files);
    published_ = s.ok();
    if (!published_) diagnostics_.error({}, s.report());
  }

  void put_in_place(StoryOutput& output) {
    if (writing_) {
      Status s = output.put_in_place();
      if (s.ok())
        written_ = options_.output;
      else
        diagnostics_.error({}, s.report());
    }
    if (published_)
      written_ += (written_.empty() ? "" : " and ") + options_.html;
  }

  void ready_play(StoryOutput&) {
    if (!options_.play) return;
    Status made = play_folder(fs_, story_, *shown_, *play_);
    if (!made.ok()) diagnostics_.error({}, "--play: " + made.report());
  }

  void report(std::ostream& err) {
    if (options_.show && shown_ && !shown_->text.empty())
      show_page(story_, *shown_, out_);
    if (diagnostics_.errors() == 0 && options_.pages)
      print_pages(story_, page_geometry(), diagnostics_, out_);
    if (diagnostics_.errors() == 0 && !options_.show && !options_.play &&
        options_.map != "-")
      print_summary(story_, diagnostics_, checked_ ? &*checked_ : nullptr,
                    written_, out_);
    diagnostics_.print(err);
    if (kept_ != nullptr && !written_.empty()) note_moved_ids(err);
  }

  // A page whose id moved is one a game left open may no longer find.
  void note_moved_ids(std::ostream& err) {
    std::string moved = moved_ids(*kept_, story_);
    if (!moved.empty())
      err << "kep-build: page ids changed (" << tools::printable(moved)
          << "): a game left open on the story may not find its next page; "
             "start the episode again\n";
    *kept_ = page_ids(story_);
  }

  const Options& options_;
  std::ostream& out_;
  FileSystem& fs_;
  Play* play_;
  PageIds* kept_;
  Diagnostics diagnostics_;
  CompiledStory story_;
  const CompiledPage* shown_ = nullptr;
  bool writing_ = false;
  bool published_ = false;
  std::string written_;  // where the story went, as the summary says it
  std::optional<check::CheckResult> checked_;
};

int build_once(const Options& options, std::ostream& out, std::ostream& err,
               FileSystem& fs, Play* play, PageIds* kept = nullptr) {
  return Build(options, out, fs, play, kept).run(err);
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
  std::string clash = places_clash(fs, options);
  if (!clash.empty()) {
    err << "kep-build: " << tools::printable(tools::long_words_cut(clash))
        << "\n";
    return kUsage;
  }
  if (options.watch) {
    PageIds kept;
    return watch_sources(
        options.files,
        [&] { return build_once(options, out, err, fs, nullptr, &kept); }, err);
  }

  Play play;
  status = build_once(options, out, err, fs, &play);
  if (play.folder.empty()) return status;
  return play_built(play, out, err);
}

}  // namespace kep::build
