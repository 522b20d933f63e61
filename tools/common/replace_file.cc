// The whole-or-nothing writer. See replace_file.h.
#include "common/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <streambuf>

namespace kep::tools {

namespace {

// An output stream's buffer over a descriptor, written through the seam in
// blocks; the first failure is kept, and nothing more is written after it.
class SeamBuffer : public std::streambuf {
 public:
  SeamBuffer(FileSystem& fs, int fd) : fs_(fs), fd_(fd) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  /// errno of the first failed write, or 0.
  int error() const { return error_; }

 protected:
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

// A new file beside `target`, opened for writing, its path in `fresh`: a
// name of its own, and one left by a killed run is taken for another's and
// the next number tried. -1 (errno set) when none can be made.
int open_fresh(FileSystem& fs, const std::string& target, std::string& fresh) {
  std::size_t slash = target.rfind('/');
  std::string folder =
      slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name =
      slash == std::string::npos ? target : target.substr(slash + 1);
  int fd = -1;
  for (int n = 0; fd < 0 && n < 100; ++n) {
    fresh = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
            std::to_string(n);
    fd = fs.open(fresh, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

}  // namespace

Status replace_file(FileSystem& fs, const std::string& path,
                    const std::string& content) {
  return replace_file(fs, path, [&](std::ostream& out) { out << content; });
}

Status replace_file(FileSystem& fs, const std::string& path,
                    const std::function<void(std::ostream&)>& write) {
  // Through a link, the file it leads to is the one replaced.
  std::string target = path;
  char resolved[PATH_MAX];
  struct stat st;
  if (fs.stat(path, &st) == 0 && ::realpath(path.c_str(), resolved) != nullptr)
    target = resolved;
  std::string fresh;
  int fd = open_fresh(fs, target, fresh);
  if (fd < 0) return Status::file_error(path, "write", errno);
  Status status;
  {
    SeamBuffer buffer(fs, fd);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    if (buffer.error() != 0)
      status = Status::file_error(path, "write", buffer.error());
  }
  if (status.ok() && fs.fsync(fd) != 0)
    status = Status::file_error(path, "write", errno);
  if (fs.close(fd) != 0 && status.ok())
    status = Status::file_error(path, "write", errno);
  if (status.ok() && fs.rename(fresh, target) != 0)
    status = Status::file_error(path, "write", errno);
  if (!status.ok()) fs.unlink(AT_FDCWD, fresh);
  return status;
}

}  // namespace kep::tools
