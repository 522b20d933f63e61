// kep-check over arbitrary story files and options. Every run must end, must
// not crash, and must keep the promises of its output:
//   - the exit status is 0 or 1 (2 only for a --show page that is not
//     there), 1 exactly when the count line counts an error;
//   - standard error holds findings ("path: error: ...", "path:N:
//     warning: ...", notes), then the episode summaries, then the count line
//     last, which counts the errors and warnings printed; every line is as
//     the tools' printable text leaves it: printable ASCII and characters
//     that show as themselves, never a control byte;
//   - findings come in file order, then line order;
//   - check_story(), which keeps its findings, makes the same ones;
//   - a map is one DOT digraph with balanced braces, printable as above;
//   - --show prints the 40 lines of the story page, none wider than 80.
//
// Input: the four files, then the options, separated by the line "~~~":
//   story-start.dat \n~~~\n story.dat \n~~~\n story-text.dat \n~~~\n
//   story-choice.dat \n~~~\n options
// A file whose part is missing is not written, so its open fails. Options:
// byte 0 bit 0 --map -, bit 1 --episode (byte 1, mod 4, plus 1), bit 2
// --show (bytes 2-5: episode, id), bit 3 the folder that holds data/ in
// place of data/.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/printer.h"
#include "common/text.h"
#include "data/story_files.h"
#include "fuzz/story_input.h"
#include "kep-check/kep_check.h"
#include "kep-check/story_check.h"
#include "testing/temp_dir.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "check fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line of `text` as a message may print it (common/text.h): an
// author's accented letters stay, a terminal command cannot get through.
void expect_printable(const std::string& text, const char* where) {
  for (const std::string& line : lines_of(text))
    if (line != kep::tools::printable(line)) fail(where, text);
}

// The file order and line of a finding, from "path[:line]: kind: ...".
struct Place {
  int file;
  long line;
};

Place place_of(const std::string& line, const std::string& dir) {
  for (int f = 0; f < 4; ++f) {
    std::string path = kep::data_path(dir, *kep::fuzz::kStoryFiles[f]);
    if (line.compare(0, path.size(), path) != 0) continue;
    std::size_t at = path.size();
    if (line[at] == ':' && line[at + 1] == ' ') return {f, 0};
    return {f, std::atol(line.c_str() + at + 1)};
  }
  return {4, 0};  // the map or --show
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kep;
  static TempDir dir;
  static const std::string data_dir = dir.path() + "/data";

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string options(fuzz::write_story_files(input, dir).rest.substr(0, 6));
  options.resize(6, '\0');

  std::vector<std::string> args;
  const unsigned flags = static_cast<unsigned char>(options[0]);
  if (flags & 1) args.insert(args.end(), {"--map", "-"});
  if (flags & 1 && flags & 2)
    args.insert(
        args.end(),
        {"--episode",
         std::string(
             1, static_cast<char>('1' + static_cast<unsigned char>(options[1]) %
                                            4))});
  bool show = flags & 4;
  if (show) {
    std::string page = std::string(1, options[2]) + ":" + options.substr(3, 3);
    args.insert(args.end(), {"--show", page});
  }
  args.push_back(flags & 8 ? dir.path() : data_dir);

  std::ostringstream out, err;
  int status = check::run_kep_check(args, out, err);
  const std::string text = err.str();
  expect_printable(text, "standard error holds a byte that is not printable");
  std::vector<std::string> lines = lines_of(text);
  if (lines.empty()) fail("nothing on standard error", text);

  if (status == 2) {
    // --show of a page that is not there (or whose episode or id cannot
    // be given on a command line): one line.
    if (!show || lines.size() != 1 || lines[0].rfind("kep-check: --", 0) != 0)
      fail("status 2 without a reason", text);
    return 0;
  }
  if (status != 0 && status != 1) fail("exit status not 0-2", text);

  // Findings in order, then summaries, then the count line.
  int errors = 0, warnings = 0;
  Place last{0, 0};
  bool in_summary = false;
  bool last_error = false;  // the severity of the last finding printed
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("episode ", 0) == 0 || line.rfind("  ", 0) == 0) {
      in_summary = true;
      continue;
    }
    if (in_summary) fail("a finding after the summary", text);
    bool error = line.find(": error: ") != std::string::npos;
    bool warning = line.find(": warning: ") != std::string::npos;
    bool note = line.find(": note: ") != std::string::npos;
    if (!error && !warning && !note) fail("a line that is no finding", line);
    errors += error;
    warnings += warning;
    if (error || warning) last_error = error;
    // Repeats of the finding above, counted as they were printed.
    const std::string more = ": note: and ";
    std::size_t at = line.find(more);
    if (note && at != std::string::npos &&
        line.find(" like it", at) != std::string::npos) {
      long n = 0;
      for (std::size_t c = at + more.size();
           c < line.size() &&
           (std::isdigit(static_cast<unsigned char>(line[c])) ||
            line[c] == ',');
           ++c)
        if (line[c] != ',') n = n * 10 + (line[c] - '0');
      (last_error ? errors : warnings) += static_cast<int>(n);
    }
    if (note) continue;
    Place p = place_of(line, data_dir);
    if (p.file < last.file || (p.file == last.file && p.line < last.line))
      fail("findings out of order", text);
    last = p;
  }
  std::string count = "kep-check: " + kep::tools::count_line(errors, warnings);
  if (lines.back() != count) fail("the count line is wrong", text);
  if ((status == 1) != (errors > 0)) fail("status and errors disagree", text);

  // The same findings kept in memory.
  check::CheckResult kept = check::check_story(data_dir);
  if (kept.findings.errors() != errors || kept.findings.warnings() != warnings)
    fail("check_story() finds otherwise", text);

  const std::string shown = out.str();
  expect_printable(shown, "standard output holds a byte that is not printable");
  std::vector<std::string> rows = lines_of(shown);
  std::size_t map_at = 0;
  if (show && kept.walk) {
    if (rows.size() < 40) fail("--show printed fewer than 40 lines", shown);
    for (std::size_t i = 0; i < 40; ++i)
      if (rows[i].size() > 80) fail("--show printed a line over 80", shown);
    map_at = 40;
  }
  if (flags & 1 && kept.walk) {
    if (rows.size() <= map_at || rows[map_at] != "digraph story {" ||
        rows.back() != "}")
      fail("the map is no digraph", shown);
    // The map follows the 40 lines of a page shown.
    std::size_t begin = 0;
    for (std::size_t row = 0; row < map_at; ++row)
      begin = shown.find('\n', begin) + 1;
    const std::string map = shown.substr(begin);
    long depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < map.size(); ++i) {
      char c = map[i];
      if (c == '\\' && quoted) {
        ++i;
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      depth += c == '{';
      depth -= c == '}';
      if (depth < 0) fail("the map closes more than it opens", map);
    }
    if (depth != 0 || quoted) fail("the map's braces or quotes", map);
  }
  return 0;
}
