// The result of an operation that can fail, returned to the caller to decide
// what the failure means: the game ends the run with it, a checker reports
// it as a finding on the file. A Status is either ok or names the file, the
// operation that failed and why.
//
//   Status s = file.open();
//   if (!s.ok()) stop_run(1, s.report());
//   // "./data/story.dat: cannot open: No such file or directory"
#ifndef KEP_BASE_STATUS_H_
#define KEP_BASE_STATUS_H_

#include <string>
#include <utility>

namespace kep {

class Status {
 public:
  /// Success.
  Status() = default;

  /// A failure of `operation` ("open", "read", "close") on the file at
  /// `path`, for the reason given (an errno text, or "not a regular file").
  static Status file_error(std::string path, const char* operation,
                           std::string reason) {
    return Status(std::move(path),
                  std::string("cannot ") + operation + ": " + reason);
  }

  bool ok() const { return reason_.empty(); }
  /// The file the failure is about; empty when ok.
  const std::string& path() const { return path_; }
  /// What went wrong, without the path: "cannot open: No such file or
  /// directory". Empty when ok.
  const std::string& reason() const { return reason_; }
  /// The one-line report: "path: reason".
  std::string report() const { return path_ + ": " + reason_; }

 private:
  Status(std::string path, std::string reason)
      : path_(std::move(path)), reason_(std::move(reason)) {}

  std::string path_;
  std::string reason_;
};

}  // namespace kep

#endif  // KEP_BASE_STATUS_H_
