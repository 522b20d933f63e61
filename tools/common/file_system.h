// The file system as the story tools use it: the few calls that read
// sources, put a built story in place and write a map, behind an interface
// so that a test can make any one of them fail (a full disk at fsync, a
// rename the file system refuses) or stop the process between two of them.
//
// Each call is the POSIX call of the same name: it returns what that call
// returns and leaves its errno.
#ifndef KEP_TOOLS_COMMON_FILE_SYSTEM_H_
#define KEP_TOOLS_COMMON_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/status.h"

namespace kep::tools {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, int flags, mode_t mode = 0) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const void* buffer, std::size_t size) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int fstat(int fd, struct stat* st) = 0;
  /// stat() of `path`, following symbolic links.
  virtual int stat(const std::string& path, struct stat* st) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int flock(int fd, int operation) = 0;
  /// mkdtemp(): `pattern` ends in "XXXXXX", which it replaces.
  virtual bool mkdtemp(std::string& pattern) = 0;
  /// unlinkat() of `name` in the folder open as `dir`: the name is looked
  /// up in that folder alone, whatever its path now names (AT_FDCWD: the
  /// working folder).
  virtual int unlink(int dir, const std::string& name) = 0;
  virtual int rmdir(const std::string& path) = 0;
  /// renameat2() with RENAME_EXCHANGE: `a` and `b` trade places in one
  /// step; both must exist.
  virtual int exchange(const std::string& a, const std::string& b) = 0;
  /// renameat2() with RENAME_NOREPLACE: fails with EEXIST when `to` exists.
  virtual int rename_new(const std::string& from, const std::string& to) = 0;
  /// rename(): replaces `to` (an empty folder, when `from` is a folder).
  virtual int rename(const std::string& from, const std::string& to) = 0;
  /// The names in folder `path` but "." and "..", into `names`; -1 and
  /// errno when it cannot be read.
  virtual int list(const std::string& path,
                   std::vector<std::string>& names) = 0;
};

/// The real one.
FileSystem& real_file_system();

/// Puts `content` at `path` whole or not at all: it is written into a new
/// file beside `path`, synced, and renamed over `path` in one step. When
/// anything fails, `path` keeps what it held (or stays absent) and the new
/// file is removed. A `path` that is a symbolic link keeps the link: the
/// file it leads to is replaced.
Status replace_file(FileSystem& fs, const std::string& path,
                    const std::string& content);
/// The same, with what `write` writes to the stream it is given: written
/// as it comes, in blocks, so that a large file is never held whole.
Status replace_file(FileSystem& fs, const std::string& path,
                    const std::function<void(std::ostream&)>& write);

/// Why a file call failed, without the operation: "No such file or
/// directory" of "cannot write: No such file or directory".
std::string failure_reason(const Status& status);

}  // namespace kep::tools

#endif  // KEP_TOOLS_COMMON_FILE_SYSTEM_H_
