// Failures as values. See status.h.
#include "base/status.h"

#include <cerrno>
#include <cstring>

namespace kep {

// Several errno values share a kind. ENOTDIR, a part of the path that is not a folder, counts as
// missing, like ENOENT.
StatusCode code_of_errno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return StatusCode::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return StatusCode::kDenied;
    case EISDIR: return StatusCode::kNotAFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return StatusCode::kNoSpace;
    case EEXIST:
    case ENOTEMPTY: return StatusCode::kExists;
    case EADDRINUSE:
    case EAGAIN:
    case EBUSY:
    case ENXIO: return StatusCode::kUnavailable;
    case EINTR: return StatusCode::kStopped;
    // Any errno not listed, EIO included, becomes kIoFailed.
    default: return StatusCode::kIoFailed;
  }
}

// The code comes from code_of_errno and the detail is strerror's text for the errno.
Status Status::file_error(std::string path, const char* operation, int error) {
  return Status(code_of_errno(error), std::move(path), operation,
                std::strerror(error));
}

}  // namespace kep
