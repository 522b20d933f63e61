// The story tools' one diagnostics printer: findings in words, printed the
// way compilers print theirs so that editors and CI can jump to them,
//
//   odd.kep:33:12: error: no page named "crat" in episode 1
//   ./data/story-start.dat:1: note: reached in episode 1: 001 -> 005 ...
//   ./data/story-start.dat: error: episode 3 has no start record ...
//   kep-build: note: episodes 2, 3 and 4 have no source ...
//   kep-check: 1 error, 0 warnings
//
// Every line goes through printable() on its way out, whatever it quotes (a
// file name, a folder, an argument, a record), so no byte sequence that a
// terminal would act on reaches it. The printer counts errors and warnings
// for the count line, and can group repeats of one finding: a finding whose
// words, notes and file are those of one met shortly before on an earlier
// line is counted there, not printed again, and the first is followed by
//
//   ./data/story.dat:3: note: and 1,999,999 more lines like it, to line ...
//
// Output is gathered in blocks, as standard error would otherwise write
// every piece on its own.
#ifndef KEP_TOOLS_COMMON_PRINTER_H_
#define KEP_TOOLS_COMMON_PRINTER_H_

#include <cstddef>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "finding.h"

namespace kep::tools {

/// A finding in words, ready to print: the one form in which both tools
/// hand their findings to the printer.
struct Diagnostic {
  Severity severity = Severity::kNote;
  int file = -1;    // index into the printer's files; -1: the program itself
  long line = 0;    // 1-based; 0: the file as a whole
  long column = 0;  // 1-based; 0: the line as a whole
  std::string message;
  std::vector<Diagnostic> notes;  // printed right after it
};

/// "file:line:column: severity: message", the place as far as it is known,
/// `d.file` named by `files`; "<program>: severity: message" without a file.
/// Not yet made printable.
std::string format_diagnostic(const Diagnostic& d,
                              const std::vector<std::string>& files,
                              std::string_view program);

/// "N errors, M warnings".
std::string count_line(int errors, int warnings);

class DiagnosticPrinter {
 public:
  /// `files` names the files findings are about, by their index.
  DiagnosticPrinter(std::ostream& out, std::string program,
                    std::vector<std::string> files = {})
      : out_(out), program_(std::move(program)), files_(std::move(files)) {}
  ~DiagnosticPrinter() {
    emit_groups();
    flush();
  }

  /// Names one more file findings can be about; returns its index.
  int add_file(std::string name) {
    files_.push_back(std::move(name));
    return static_cast<int>(files_.size()) - 1;
  }

  /// Repeats of one finding are grouped from now on.
  void group_repeats() { grouping_ = true; }

  /// Prints `d` and its notes (or counts it as a repeat).
  void report(Diagnostic d);
  /// Counts `n` findings of `severity` that are not printed.
  void count(Severity severity, int n) {
    if (severity == Severity::kError) errors_ += n;
    if (severity == Severity::kWarning) warnings_ += n;
  }
  /// A line of its own, such as an episode's summary.
  void print_line(std::string_view line);
  /// "<program>: N errors, M warnings", and everything printed goes out.
  void print_summary();

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

 private:
  struct Group {
    Diagnostic first;
    std::string words;  // what a repeat must match
    long repeats = 0;
    long second_line = 0;
    long last_line = 0;
  };
  /// How many different findings are watched for repeats at once: enough
  /// for two findings on each of a whole story's pages, repeated over
  /// and over.
  static constexpr std::size_t kWatched = 4096;

  void emit(const Diagnostic& d);
  void emit(const Group& g);
  void emit_groups();
  void put(std::string_view line);
  void flush();

  std::ostream& out_;
  std::string program_;
  std::vector<std::string> files_;
  bool grouping_ = false;
  std::deque<Group> groups_;                         // oldest first
  std::unordered_map<std::string, Group*> watched_;  // by words
  std::string pending_;
  int errors_ = 0;
  int warnings_ = 0;
};

}  // namespace kep::tools

#endif  // KEP_TOOLS_COMMON_PRINTER_H_
