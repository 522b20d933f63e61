// The file system as the program uses it: the calls that read the story's
// files, read sources, put a built story in place, write a map and load
// kep-web's page, behind one interface, so that a test can make any one of
// them fail (a file no one may read, a full disk at fsync, a rename the file
// system refuses) or stop the process between two of them.
//
// Each call is the POSIX call of the same name: it returns what that call
// returns and leaves its errno. Every descriptor it opens is close-on-exec.
#ifndef KEP_BASE_FILE_SYSTEM_H_
#define KEP_BASE_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kep {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, int flags, mode_t mode = 0) = 0;
  /// openat(): `name` looked up in the folder open as `dir` alone, whatever
  /// its path now names (AT_FDCWD: the working folder).
  virtual int open_at(int dir, const std::string& name, int flags) = 0;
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

}  // namespace kep

#endif  // KEP_BASE_FILE_SYSTEM_H_
