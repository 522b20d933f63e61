/*
 * Forwards each FileSystem call to the POSIX call of the same name, and builds replace_file on top
 * of those calls. RealFileSystem retries open and flock when a signal interrupts them and passes
 * the other calls straight through. real_file_system hands every caller the same instance.
 * replace_file writes the new content into a fresh file in the target's own folder, through
 * SeamBuffer, which gathers output into 64 KiB blocks and writes them through the given FileSystem
 * so that every write reaches the seam. It then syncs, closes and renames that file over the
 * target. When any step fails it removes the fresh file and returns the first error.
 */
#include "common/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>

namespace kep::tools {

namespace {

class RealFileSystem : public FileSystem {
 public:
  int open(const std::string& path, int flags, mode_t mode) override {
    int fd;
    // O_CLOEXEC is added to every open, so that no descriptor opened here is inherited by a
    // program this process executes.
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
  }
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    // Unlike open and flock, read and write hand EINTR back to the caller; drain below retries it.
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
    return ::mkdtemp(pattern.data()) != nullptr;
  }
  int unlink(int dir, const std::string& name) override {
    return ::unlinkat(dir, name.c_str(), 0);
  }
  int rmdir(const std::string& path) override { return ::rmdir(path.c_str()); }
  int exchange(const std::string& a, const std::string& b) override {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(),
                       RENAME_EXCHANGE);
  }
  int rename_new(const std::string& from, const std::string& to) override {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                       RENAME_NOREPLACE);
  }
  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  // readdir returns null both at the end and on an error, so errno is zeroed first and read
  // afterwards to tell the two apart; closedir may change errno, so the value is saved and
  // restored. When opendir fails, `names` is left as it was.
  int list(const std::string& path, std::vector<std::string>& names) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return -1;
    names.clear();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0 ? 0 : -1;
  }
};

}  // namespace

// A function-local static: built on the first call and shared by every caller after it.
FileSystem& real_file_system() {
  static RealFileSystem fs;
  return fs;
}

namespace {

// An output stream's buffer over a descriptor, written through the seam in
// blocks; the first failure is kept, and nothing more is written after it.
class SeamBuffer : public std::streambuf {
 public:
  SeamBuffer(FileSystem& fs, int fd) : fs_(fs), fd_(fd) {
    // The put area is the whole buffer, so overflow runs only once 65,536 bytes are waiting.
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  /// errno of the first failed write, or 0.
  int error() const { return error_; }

 protected:
  // Drains the full block, then stores `c` in the emptied one. Once a write has failed it returns
  // eof, which sets badbit on the ostream.
  int overflow(int c) override {
    if (!drain()) return traits_type::eof();
    if (c != traits_type::eof()) {
      *pptr() = static_cast<char>(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  // Loops over short writes: with 65,536 bytes pending and a write that takes 40,000, the next
  // call is given the remaining 25,536. The buffer is reset even after a failure, so later output
  // is dropped instead of written.
  bool drain() {
    const char* at = pbase();
    while (error_ == 0 && at < pptr()) {
      ssize_t n = fs_.write(fd_, at, static_cast<std::size_t>(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      if (n > 0) at += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  FileSystem& fs_;
  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

}  // namespace

Status replace_file(FileSystem& fs, const std::string& path,
                    const std::string& content) {
  return replace_file(fs, path, [&](std::ostream& out) { out << content; });
}

// realpath is tried only when stat finds `path`, following links. A missing path is used as given,
// so the file is created under that name.
Status replace_file(FileSystem& fs, const std::string& path,
                    const std::function<void(std::ostream&)>& write) {
  // Through a link, the file it leads to is the one replaced.
  std::string target = path;
  char resolved[PATH_MAX];
  struct stat st;
  if (fs.stat(path, &st) == 0 && ::realpath(path.c_str(), resolved) != nullptr)
    target = resolved;
  // For "d/story.dat", folder is "d/" and name is "story.dat", so the fresh file is
  // "d/.story.dat.<pid>-0". With no slash, the folder is empty and the name is relative to the
  // working folder.
  std::size_t slash = target.rfind('/');
  std::string folder =
      slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name =
      slash == std::string::npos ? target : target.substr(slash + 1);
  // A name of its own beside the file; one left by a killed run is taken
  // for another's, and the next number tried.
  std::string fresh;
  int fd = -1;
  // O_EXCL makes an existing name fail with EEXIST, and only then is the next number tried; any
  // other error stops at once. After 100 EEXIST failures, EEXIST is what gets reported.
  for (int n = 0; fd < 0 && n < 100; ++n) {
    fresh = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
            std::to_string(n);
    fd = fs.open(fresh, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Status::file_error(path, "write", std::strerror(errno));
  Status status;
  {
    SeamBuffer buffer(fs, fd);
    std::ostream out(&buffer);
    write(out);
    // flush calls sync, which writes the last partial block. The stream and buffer go out of scope
    // before fsync.
    out.flush();
    if (buffer.error() != 0)
      status = Status::file_error(path, "write", std::strerror(buffer.error()));
  }
  // Syncing before the rename means the name is never moved onto data that is not yet on disk.
  if (status.ok() && fs.fsync(fd) != 0)
    status = Status::file_error(path, "write", std::strerror(errno));
  // close runs even after an earlier failure, so the descriptor is always released; its own error
  // counts only when nothing failed before it.
  if (fs.close(fd) != 0 && status.ok())
    status = Status::file_error(path, "write", std::strerror(errno));
  // The fresh file sits in the target's folder, so the rename stays within one file system and
  // replaces the target in a single step.
  if (status.ok() && fs.rename(fresh, target) != 0)
    status = Status::file_error(path, "write", std::strerror(errno));
  // With AT_FDCWD the name resolves against the working folder, as it did for open. The result is
  // ignored, so the first error stays the one returned.
  if (!status.ok()) fs.unlink(AT_FDCWD, fresh);
  return status;
}

std::string failure_reason(const Status& status) {
  const std::string& reason = status.reason();
  std::size_t colon = reason.find(": ");
  // A reason with no ": " is returned whole.
  return colon == std::string::npos ? reason : reason.substr(colon + 2);
}

}  // namespace kep::tools
