// kep-build's findings, printed the way compilers print theirs so that
// editors jump to them:
//
//   odd.kep:33:12: error: no page named "crat"; did you mean "crate"?
//   odd.kep:20:1: note: "crate" is here
//   kep-build: 1 error, 0 warnings
//
// A location names a source file by its index in the build's list of files,
// a 1-based line and a 1-based column counted in characters of that line.
// Findings print sorted by file, line and column (stable), each followed by
// its notes.
#ifndef KEP_TOOLS_KEP_BUILD_BUILD_DIAGNOSTICS_H_
#define KEP_TOOLS_KEP_BUILD_BUILD_DIAGNOSTICS_H_

#include <ostream>
#include <string>
#include <vector>

#include "common/finding.h"
#include "common/printer.h"
#include "common/text.h"

namespace kep::build {

using tools::counted;
using tools::Severity;

struct Location {
  int file = -1;   // -1: the build as a whole
  int line = 0;    // 0: the file as a whole
  int column = 0;  // 0: the line as a whole
};

/// A finding as the printer takes it, its file the build's index.
using tools::Diagnostic;

class Diagnostics {
 public:
  /// Registers a source file's name as it is printed; returns its index.
  int add_file(std::string name);
  const std::string& file_name(int file) const {
    return files_[tools::idx(file)];
  }

  /// Records a finding and returns it, so that notes can be attached. The
  /// reference stays valid until the next finding is recorded. Past
  /// kMostKept errors, or kMostKept other findings, a finding is counted
  /// but not kept: a source of any shape is reported in bounded memory, and
  /// warnings never crowd out an error.
  Diagnostic& add(Severity severity, Location where, std::string message);
  Diagnostic& error(Location where, std::string message);
  Diagnostic& warning(Location where, std::string message);
  /// A note that stands on its own (a remark about the whole build).
  Diagnostic& remark(Location where, std::string message);
  static void note(Diagnostic& to, Location where, std::string message);

  static constexpr std::size_t kMostKept = 10000;

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }
  const std::vector<Diagnostic>& all() const { return all_; }
  /// Finding `index` of all(), to change as more is learnt about it.
  Diagnostic& at(std::size_t index) { return all_[index]; }

  /// "file:line:col: kind: message" for one finding, as printed.
  std::string format(const Diagnostic& d) const;
  /// Every finding, sorted, each followed by its notes, repeats of one
  /// finding on the lines after it grouped into one line with their count;
  /// then the summary line "kep-build: N errors, M warnings". Printed through
  /// the tools' printer, so every name and quote is made printable.
  void print(std::ostream& out) const;

 private:
  std::vector<std::string> files_;
  std::vector<Diagnostic> all_;
  Diagnostic not_kept_;  // where a finding past kMostKept goes
  int errors_kept_ = 0;
  int others_kept_ = 0;
  int errors_not_kept_ = 0;
  int warnings_not_kept_ = 0;
  int errors_ = 0;
  int warnings_ = 0;
};

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_BUILD_DIAGNOSTICS_H_
