// A file system for tests: the real one, with any call made to fail (or to
// do something first) on its nth use, a file denied to every open, and a
// count of the descriptors it left open. Each call is named as in
// base/file_system.h ("open", "open_at", "read", "fsync", "rename", ...).
//
//   FaultyFileSystem fs;
//   fs.fail("fsync", 1, ENOSPC);   // the first fsync finds the disk full
//   fs.deny("story.dat");          // as a file only root may read
#ifndef KEP_TESTING_FAULTY_FILE_SYSTEM_H_
#define KEP_TESTING_FAULTY_FILE_SYSTEM_H_

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace kep {

class FaultyFileSystem : public FileSystem {
 public:
  /// The `nth` call of `op` (1 for the first) fails with `error`.
  void fail(std::string op, int nth, int error) {
    faults_[op] = {nth, error, {}};
  }
  /// The `nth` call of `op` runs `act` first, then goes on.
  void before(std::string op, int nth, std::function<void()> act) {
    faults_[op] = {nth, 0, std::move(act)};
  }
  /// Every open_at() of a file named `name` (in its folder, or at a path
  /// that ends in it) fails with EACCES, as a file without read permission
  /// does for every user but root.
  void deny(std::string name) { denied_ = std::move(name); }
  /// `act` runs before every read().
  void on_read(std::function<void()> act) { act_on_read_ = std::move(act); }
  int open_descriptors() const { return open_; }

  int open(const std::string& path, int flags, mode_t mode) override {
    if (fails("open")) return -1;
    int fd = real().open(path, flags, mode);
    open_ += fd >= 0;
    return fd;
  }
  int open_at(int dir, const std::string& name, int flags) override {
    if (fails("open_at") || denied(name)) return -1;
    int fd = real().open_at(dir, name, flags);
    open_ += fd >= 0;
    return fd;
  }
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    if (fails("read")) return -1;
    if (act_on_read_) act_on_read_();
    return real().read(fd, buffer, size);
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    return fails("write") ? -1 : real().write(fd, buffer, size);
  }
  int fsync(int fd) override { return fails("fsync") ? -1 : real().fsync(fd); }
  int close(int fd) override {
    --open_;
    int r = real().close(fd);
    return fails("close") ? -1 : r;
  }
  int fstat(int fd, struct stat* st) override {
    return fails("fstat") ? -1 : real().fstat(fd, st);
  }
  int stat(const std::string& path, struct stat* st) override {
    return real().stat(path, st);
  }
  int fchmod(int fd, mode_t mode) override { return real().fchmod(fd, mode); }
  int flock(int fd, int operation) override {
    return fails("flock") ? -1 : real().flock(fd, operation);
  }
  bool mkdtemp(std::string& pattern) override {
    return !fails("mkdtemp") && real().mkdtemp(pattern);
  }
  int unlink(int dir, const std::string& name) override {
    return fails("unlink") ? -1 : real().unlink(dir, name);
  }
  int rmdir(const std::string& path) override {
    return fails("rmdir") ? -1 : real().rmdir(path);
  }
  int exchange(const std::string& a, const std::string& b) override {
    return fails("exchange") ? -1 : real().exchange(a, b);
  }
  int rename_new(const std::string& from, const std::string& to) override {
    return fails("rename_new") ? -1 : real().rename_new(from, to);
  }
  int rename(const std::string& from, const std::string& to) override {
    return fails("rename") ? -1 : real().rename(from, to);
  }
  int list(const std::string& path, std::vector<std::string>& names) override {
    return fails("list") ? -1 : real().list(path, names);
  }

 private:
  struct Fault {
    int nth;
    int error;
    std::function<void()> act;
  };
  static FileSystem& real() { return real_file_system(); }
  bool fails(const std::string& op) {
    int n = ++calls_[op];
    auto it = faults_.find(op);
    if (it == faults_.end() || it->second.nth != n) return false;
    if (it->second.act) {
      it->second.act();
      return false;
    }
    errno = it->second.error;
    return true;
  }
  bool denied(const std::string& name) {
    const std::string last = name.substr(name.rfind('/') + 1);
    if (denied_.empty() || last != denied_) return false;
    errno = EACCES;
    return true;
  }
  std::map<std::string, int> calls_;
  std::map<std::string, Fault> faults_;
  std::string denied_;
  std::function<void()> act_on_read_;
  int open_ = 0;
};

}  // namespace kep

#endif  // KEP_TESTING_FAULTY_FILE_SYSTEM_H_
