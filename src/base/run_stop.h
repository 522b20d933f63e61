// The one way a run ends from inside a procedure. Whatever ends the run (the
// quit choice, a data file that fails, a bad choice number, a missing page,
// the end of input, a signal) throws a RunStop; only the top of the program
// catches it, gives the terminal back, writes the one-line report (if any) to
// standard error and exits with the status. Tests catch it to observe the end.
// What ended the run is a Status like every other failure: its report is the
// line written, its code the kind of end.
#ifndef KEP_BASE_RUN_STOP_H_
#define KEP_BASE_RUN_STOP_H_

#include <cstddef>
#include <string>
#include <utility>

#include "base/status.h"

namespace kep {

class RunStop {
 public:
  /// A run ending with exit status `status`, for the failure `why`; an ok
  /// `why` ends it silently (the quit choice).
  RunStop(int status, Status why) : status_(status), why_(std::move(why)) {}

  /// The process exit status.
  int status() const { return status_; }
  /// What ended the run; ok when it ended silently.
  const Status& why() const { return why_; }
  /// One line without the program name and without a line feed; empty when
  /// the run ends silently.
  std::string report() const { return why_.ok() ? "" : why_.report(); }

 private:
  int status_;
  Status why_;
};

/// Ends the run: throws RunStop(status, why). Never returns.
[[noreturn]] inline void stop_run(int status, Status why) {
  throw RunStop(status, std::move(why));
}
/// Ends the run for a failure of kind `code` reported in one line that
/// names no file.
[[noreturn]] inline void stop_run(int status, StatusCode code,
                                  std::string report) {
  stop_run(status, Status::error(code, "", std::move(report)));
}

/// Characters from a data record as a report shows them: printable ASCII as
/// it stands, every other byte as "?", so a report cannot carry terminal
/// commands.
inline std::string report_text(const char* chars, std::size_t length) {
  std::string text(chars, length);
  for (char& c : text)
    if (c < ' ' || c > '~') c = '?';
  return text;
}

}  // namespace kep

#endif  // KEP_BASE_RUN_STOP_H_
