// The real file system: the system calls themselves.
#include "base/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kep {

namespace {

// Each method forwards to the system call of the same name; open and open_at add O_CLOEXEC, and
// open, open_at and flock retry while a signal handler interrupts them with EINTR.
class RealFileSystem : public FileSystem {
 public:
  int open(const std::string& path, int flags, mode_t mode) override {
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
  }
  int open_at(int dir, const std::string& name, int flags) override {
    int fd;
    do fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
  }
  // Unlike open and flock, read and write hand EINTR back to the caller as -1.
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    return ::read(fd, buffer, size);
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    return ::write(fd, buffer, size);
  }
  int fsync(int fd) override { return ::fsync(fd); }
  int close(int fd) override { return ::close(fd); }
  int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
  int stat(const std::string& path, struct stat* st) override {
    return ::stat(path.c_str(), st);
  }
  int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int flock(int fd, int operation) override {
    int r;
    do r = ::flock(fd, operation);
    while (r != 0 && errno == EINTR);
    return r;
  }
  bool mkdtemp(std::string& pattern) override {
    // mkdtemp rewrites the trailing XXXXXX in the string's own buffer, so on success `pattern`
    // names the created folder.
    return ::mkdtemp(pattern.data()) != nullptr;
  }
  int unlink(int dir, const std::string& name) override {
    // With flags 0, unlinkat removes only non-folders; a folder needs rmdir.
    return ::unlinkat(dir, name.c_str(), 0);
  }
  int rmdir(const std::string& path) override { return ::rmdir(path.c_str()); }
  int exchange(const std::string& a, const std::string& b) override {
#ifdef RENAME_EXCHANGE
    // Built with renameat2 when the headers define RENAME_EXCHANGE; otherwise unsupported() fails
    // with ENOSYS.
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(),
                       RENAME_EXCHANGE);
#else
    return unsupported(a, b);
#endif
  }
  int rename_new(const std::string& from, const std::string& to) override {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                       RENAME_NOREPLACE);
#else
    return unsupported(from, to);
#endif
  }
  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  int list(const std::string& path, std::vector<std::string>& names) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return -1;
    names.clear();
    // errno is zeroed first because readdir returns null both at the end and on error; only a set
    // errno tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    // Saved across closedir, which may change errno, so the caller sees readdir's error.
    int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0 ? 0 : -1;
  }

 private:
  // Where the system has no renameat2 (the published page's engine, which
  // only reads), the calls that need it fail as the kernel's own would.
  [[maybe_unused]] static int unsupported(const std::string&,
                                          const std::string&) {
    errno = ENOSYS;
    return -1;
  }
};

}  // namespace

FileSystem& real_file_system() {
  // Built on the first call and shared by every caller for the rest of the run.
  static RealFileSystem fs;
  return fs;
}

}  // namespace kep
