#include "story_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kep::build {

namespace {

std::string reason(int error) { return std::strerror(error); }

bool is_story_file(const std::string& name) {
  for (int f = 0; f < tools::kDataFiles; ++f)
    if (name == tools::data_file_name(f)) return true;
  return false;
}

// What marks a folder of kep-build's beside NAME: ".NAME.kep-build-".
std::string fresh_prefix(const std::string& name) {
  return "." + name + ".kep-build-";
}

// The folder NAME is replaced whole: when the fallback renames it aside, it
// is given this ending, so that a build killed meanwhile can be undone.
constexpr const char* kAside = "-old";

}  // namespace

Status read_whole_file(FileSystem& fs, const std::string& path,
                       std::string& bytes, std::size_t limit) {
  // O_NONBLOCK: a FIFO at the path must not hold the open (and with it a
  // watching build, which only a kill would end); it is refused below.
  int fd = fs.open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return Status::file_error(path, "read", reason(errno));
  Status status;
  struct stat st;
  if (fs.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    status = Status::file_error(path, "read", "is a directory");
  else if (fs.fstat(fd, &st) == 0 && !S_ISREG(st.st_mode))
    status = Status::file_error(path, "read", "not a regular file");
  char buffer[1 << 16];
  while (status.ok()) {
    ssize_t n = fs.read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = Status::file_error(path, "read", reason(errno));
    } else if (n == 0) {
      break;
    } else if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      status = Status::file_error(path, "read",
                                  "larger than " + std::to_string(limit >> 20) +
                                      " MB: not a story source");
    } else {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  fs.close(fd);
  return status;
}

Status write_new_file(FileSystem& fs, const std::string& path,
                      const std::string& content) {
  int fd = fs.open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return Status::file_error(path, "write", reason(errno));
  Status status;
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = fs.write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = Status::file_error(path, "write", reason(errno));
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (status.ok() && fs.fsync(fd) != 0)
    status = Status::file_error(path, "write", reason(errno));
  // Closed whatever failed; a failed close is a failed write too.
  if (fs.close(fd) != 0 && status.ok())
    status = Status::file_error(path, "write", reason(errno));
  return status;
}

StoryOutput::~StoryOutput() {
  if (!placed_ && !fresh_.empty()) {
    if (fresh_fd_ >= 0) remove_story_files(fresh_fd_);
    fs_.rmdir(fresh_);
  }
  if (fresh_fd_ >= 0) fs_.close(fresh_fd_);
  if (parent_fd_ >= 0) fs_.close(parent_fd_);
}

Status StoryOutput::fail(const std::string& path, const char* operation) {
  return Status::file_error(path, operation, reason(errno));
}

Status StoryOutput::find_target(std::string& name) {
  // A DIR given as a symbolic link: the folder it names is replaced.
  target_ = dir_;
  char resolved[PATH_MAX];
  if (::realpath(dir_.c_str(), resolved) != nullptr) target_ = resolved;
  while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
  std::size_t slash = target_.rfind('/');
  parent_ = slash == std::string::npos ? "."
            : slash == 0               ? "/"
                                       : target_.substr(0, slash);
  name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name == "/")
    return Status::file_error(dir_, "write",
                              "name the data folder itself, as data");
  return Status();
}

Status StoryOutput::make_fresh(const std::string& name) {
  // Made under the lock on the parent, so that no other build takes the
  // folder for one a killed build left before this one has locked it.
  parent_fd_ = fs_.open(parent_, O_RDONLY | O_DIRECTORY);
  if (parent_fd_ < 0) return fail(parent_, "write in");
  if (fs_.flock(parent_fd_, LOCK_EX) != 0) return fail(parent_, "lock");
  std::string pattern = parent_ + "/" + fresh_prefix(name) + "XXXXXX";
  if (!fs_.mkdtemp(pattern)) return fail(parent_, "write in");
  fresh_ = pattern;
  fresh_fd_ = fs_.open(fresh_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fresh_fd_ < 0) return fail(fresh_, "open");
  if (fs_.flock(fresh_fd_, LOCK_EX | LOCK_NB) != 0) return fail(fresh_, "lock");
  fs_.close(parent_fd_);
  parent_fd_ = -1;
  return Status();
}

namespace {

// The new folder keeps the old one's permissions (`old`, when there is
// one); a first one gets what the umask allows.
mode_t fresh_mode(const struct stat* old) {
  if (old != nullptr) return old->st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

}  // namespace

Status StoryOutput::write(const std::string (&files)[tools::kDataFiles]) {
  std::string name;
  Status s = find_target(name);
  if (!s.ok()) return s;
  struct stat old;
  bool exists = fs_.stat(target_, &old) == 0;
  if (exists && !S_ISDIR(old.st_mode))
    return Status::file_error(dir_, "write", "not a folder");
  s = make_fresh(name);
  if (!s.ok()) return s;
  if (fs_.fchmod(fresh_fd_, fresh_mode(exists ? &old : nullptr)) != 0)
    return fail(fresh_, "write");
  for (int f = 0; f < tools::kDataFiles && s.ok(); ++f)
    s = write_new_file(fs_, fresh_ + "/" + tools::data_file_name(f), files[f]);
  if (!s.ok()) return s;
  if (fs_.fsync(fresh_fd_) != 0) return fail(fresh_, "write");
  return Status();
}

void StoryOutput::remove_story_files(int dir) {
  for (int f = 0; f < tools::kDataFiles; ++f)
    fs_.unlink(dir, tools::data_file_name(f));
}

void StoryOutput::remove_story_folder(const std::string& path) {
  // Never through a symbolic link: only a folder that stands at the path
  // itself is emptied, and its files are named inside the folder opened.
  int fd = fs_.open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  remove_story_files(fd);
  fs_.close(fd);
  fs_.rmdir(path);  // left when it holds anything else
}

Status StoryOutput::remove_leftovers(const std::string& name) {
  std::vector<std::string> names;
  if (fs_.list(parent_, names) != 0) return fail(parent_, "read");
  const std::string prefix = fresh_prefix(name);
  const std::string ours = fresh_.substr(fresh_.rfind('/') + 1);
  for (const std::string& entry : names) {
    if (entry.rfind(prefix, 0) != 0 || entry == ours) continue;
    std::string path = parent_ + "/" + entry;
    // A symbolic link with a leftover's name is no leftover: whoever can
    // write the parent could point it at another story. Nor is a folder of
    // another user's.
    int fd = fs_.open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat own;
    // A folder a live build holds is its own business.
    if (fs_.fstat(fd, &own) == 0 && own.st_uid == ::geteuid() &&
        fs_.flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat st;
      bool aside = entry.size() > std::strlen(kAside) &&
                   entry.compare(entry.size() - std::strlen(kAside),
                                 std::string::npos, kAside) == 0;
      // The old story, renamed aside by a build killed before it put its
      // own in place, goes back; anything else a killed build left goes.
      if (aside && fs_.stat(target_, &st) != 0 && errno == ENOENT) {
        fs_.rename_new(path, target_);
      } else {
        remove_story_files(fd);
        fs_.rmdir(path);  // left when it holds anything else
      }
    }
    fs_.close(fd);
  }
  return Status();
}

int StoryOutput::move(const std::string& from, const std::string& to) {
  if (fs_.rename_new(from, to) == 0) return 0;
  // A file system that knows no flags for a rename: a plain one, which
  // still never replaces a folder that holds anything.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  return fs_.rename(from, to);
}

Status StoryOutput::refuse_other_files() {
  std::vector<std::string> names;
  if (fs_.list(target_, names) != 0) return fail(dir_, "read");
  for (const std::string& entry : names) {
    struct stat file;
    if (!is_story_file(entry) || fs_.stat(target_ + "/" + entry, &file) != 0 ||
        !S_ISREG(file.st_mode))
      return Status::file_error(
          dir_, "replace",
          "it holds \"" + entry +
              "\", which is no story file: the whole folder is replaced, "
              "so give -o a folder of its own");
  }
  return Status();
}

Status StoryOutput::replace_in_two_renames() {
  // No exchange here: the old folder aside, the new one in its place, in
  // two renames with nothing between them (and every signal but a kill
  // held), so no story stands at DIR for as short a time as the file
  // system allows. A game holding the old folder reads on in it meanwhile.
  std::string aside = fresh_ + kAside;
  if (move(target_, aside) != 0) return fail(dir_, "replace");
  if (move(fresh_, target_) != 0) {
    Status failed = fail(dir_, "replace");
    move(aside, target_);
    return failed;
  }
  placed_ = true;
  fs_.fsync(parent_fd_);
  remove_story_folder(aside);
  return Status();
}

Status StoryOutput::put_in_place() {
  std::string name = target_.substr(target_.rfind('/') + 1);
  parent_fd_ = fs_.open(parent_, O_RDONLY | O_DIRECTORY);
  if (parent_fd_ < 0) return fail(parent_, "write in");
  // One build at a time from here to the end.
  if (fs_.flock(parent_fd_, LOCK_EX) != 0) return fail(parent_, "lock");
  Status s = remove_leftovers(name);
  if (!s.ok()) return s;

  struct stat st;
  bool exists = fs_.stat(target_, &st) == 0;
  if (exists && !(s = refuse_other_files()).ok()) return s;
  if (!exists) {
    if (move(fresh_, target_) != 0) return fail(dir_, "create");
  } else if (fs_.exchange(fresh_, target_) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return fail(dir_, "replace");
    return replace_in_two_renames();
  }
  placed_ = true;
  fs_.fsync(parent_fd_);
  // The fresh name now holds the old story.
  if (exists) remove_story_folder(fresh_);
  return Status();
}

}  // namespace kep::build
