// The result of an operation that can fail, returned to the caller to decide
// what the failure means: the game ends the run with it, a checker reports
// it as a finding on the file, kep-web answers or closes with it. Every part
// of the program (the game, the story tools, kep-web) reports a failure
// this one way.
//
// A Status is either ok or carries:
//   - a code, the kind of failure, for a caller that acts on the kind (a
//     missing folder refused one way, a busy port another);
//   - a subject, usually the file's path, or empty;
//   - an operation ("open", "read", "write"), or empty;
//   - a detail: why, in words (an errno text, "not a regular file").
//
//   Status s = file.open();
//   if (!s.ok()) stop_run(1, s);   // base/run_stop.h
//   // "./data/story.dat: cannot open: No such file or directory"
#ifndef KEP_BASE_STATUS_H_
#define KEP_BASE_STATUS_H_

#include <string>
#include <utility>

namespace kep {

enum class StatusCode : unsigned char {
  kOk = 0,
  kNotFound,     // a file or folder is not there (ENOENT, ENOTDIR)
  kDenied,       // no permission (EACCES, EPERM, EROFS)
  kNotAFile,     // the wrong kind of file: a folder, a FIFO, not a folder
  kNoSpace,      // the disk or a quota is full (ENOSPC, EDQUOT, EFBIG)
  kExists,       // something is already there (EEXIST)
  kIoFailed,     // any other failure of a system call
  kBadData,      // content that breaks its format or the story's rules
  kTooLarge,     // over a limit the program sets
  kUsage,        // a command line the program cannot take
  kUnavailable,  // busy or gone for now: a port in use, no terminal
  kStopped,      // a signal stopped the work
};

/// The code for a failed system call's errno.
StatusCode code_of_errno(int error);

class Status {
 public:
  /// Success.
  Status() = default;

  /// A failure of kind `code` about `subject` (a path, or empty), for the
  /// reason given: "SUBJECT: DETAIL", or "DETAIL" with no subject.
  /// REQUIRES: code is not kOk; detail is not empty.
  static Status error(StatusCode code, std::string subject,
                      std::string detail) {
    return Status(code, std::move(subject), "", std::move(detail));
  }
  /// A failure of `operation` ("open", "read", "close") on the file at
  /// `path`, for the errno `error`: "PATH: cannot OPERATION: strerror".
  static Status file_error(std::string path, const char* operation, int error);
  /// The same for a reason that is not an errno ("not a regular file").
  static Status file_error(std::string path, const char* operation,
                           std::string detail,
                           StatusCode code = StatusCode::kIoFailed) {
    return Status(code, std::move(path), operation, std::move(detail));
  }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  /// The file or thing the failure is about; empty when ok or when the
  /// report names none.
  const std::string& path() const { return subject_; }
  /// The operation that failed, or empty.
  const std::string& operation() const { return operation_; }
  /// Why, alone: "No such file or directory".
  const std::string& detail() const { return detail_; }
  /// What went wrong, without the path: "cannot open: No such file or
  /// directory", or the detail alone when no operation is named. Empty
  /// when ok.
  std::string reason() const {
    return operation_.empty() ? detail_
                              : "cannot " + operation_ + ": " + detail_;
  }
  /// The one-line report: "path: reason", or the reason alone.
  std::string report() const {
    return subject_.empty() ? reason() : subject_ + ": " + reason();
  }

 private:
  Status(StatusCode code, std::string subject, std::string operation,
         std::string detail)
      : code_(code),
        subject_(std::move(subject)),
        operation_(std::move(operation)),
        detail_(std::move(detail)) {}

  StatusCode code_ = StatusCode::kOk;
  std::string subject_;
  std::string operation_;
  std::string detail_;
};

}  // namespace kep

#endif  // KEP_BASE_STATUS_H_
