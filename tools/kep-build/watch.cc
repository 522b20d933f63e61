#include "watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "base/run_stop.h"
#include "base/status.h"

namespace kep::build {

namespace {

// How long the sources must be quiet after a change before the build.
constexpr int kQuietMs = 150;

constexpr std::uint32_t kChanges =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// A path's folder and its last part: "a/b.kep" -> ("a", "b.kep").
std::pair<std::string, std::string> split(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string shown(const std::string& text) {
  return report_text(text.data(), text.size());
}

// The signals that stop the watch, held while it lasts so that they are
// read from a descriptor (signalfd) instead; as they were once it ends.
class HeldStops {
 public:
  HeldStops() {
    sigemptyset(&stops_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops_, s);
    sigprocmask(SIG_BLOCK, &stops_, &before_);
  }
  ~HeldStops() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  const sigset_t& stops() const { return stops_; }

 private:
  sigset_t stops_;
  sigset_t before_;
};

// Watch descriptor -> the names of the sources in that folder.
using Watched = std::map<int, std::map<std::string, std::string>>;

// The failure of the system call that just failed, in its errno's words
// after `what`.
Status failed(const std::string& what) {
  const int error = errno;
  return Status::error(code_of_errno(error), "", what + std::strerror(error));
}

// Watches the folder of each of `files` on the inotify descriptor
// `changes`.
Status watch_folders(int changes, const std::vector<std::string>& files,
                     Watched& watched) {
  for (const std::string& file : files) {
    auto [dir, name] = split(file);
    int wd = ::inotify_add_watch(changes, dir.c_str(), kChanges);
    if (wd < 0) return failed("cannot watch " + shown(dir) + ": ");
    watched[wd][name] = file;
  }
  return Status();
}

// Adds to `changed` the sources named by the events waiting on `changes`.
// False once the descriptor fails or ends.
bool take_changes(int changes, const Watched& watched,
                  std::set<std::string>& changed) {
  alignas(inotify_event) char buffer[16384];
  ssize_t n = ::read(changes, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  for (char* at = buffer; at < buffer + n;) {
    auto* event = reinterpret_cast<inotify_event*>(at);
    at += sizeof(inotify_event) + event->len;
    auto folder = watched.find(event->wd);
    if (folder == watched.end() || event->len == 0) continue;
    auto source = folder->second.find(event->name);
    if (source != folder->second.end()) changed.insert(source->second);
  }
  return true;
}

// Says which sources changed, forgets them, and builds; the build's status.
int build_again(std::set<std::string>& changed,
                const std::function<int()>& build, std::ostream& err) {
  std::string names;
  for (const std::string& f : changed)
    names += (names.empty() ? "" : ", ") + shown(f);
  changed.clear();
  err << "kep-build: " << names << " changed: building again\n";
  err.flush();
  int status = build();
  err.flush();
  return status;
}

}  // namespace

int watch_sources(const std::vector<std::string>& files,
                  const std::function<int()>& build, std::ostream& err) {
  HeldStops held;
  Fd signals{::signalfd(-1, &held.stops(), SFD_CLOEXEC)};
  Fd changes{::inotify_init1(IN_CLOEXEC)};
  Watched watched;
  Status watching = signals.fd < 0 || changes.fd < 0
                        ? failed("")
                        : watch_folders(changes.fd, files, watched);
  if (!watching.ok()) {
    err << "kep-build: --watch: " << watching.report() << "\n";
    return 2;
  }
  int status = build();
  err << "kep-build: watching " << files.size()
      << (files.size() == 1 ? " source" : " sources")
      << " for changes; Ctrl-C stops\n";
  err.flush();
  std::set<std::string> changed;
  for (;;) {
    pollfd fds[2] = {{signals.fd, POLLIN, 0}, {changes.fd, POLLIN, 0}};
    int ready = ::poll(fds, 2, changed.empty() ? -1 : kQuietMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (fds[0].revents & POLLIN) {
      // Taken here, the signal does not strike once the mask is restored.
      signalfd_siginfo taken;
      (void)!::read(signals.fd, &taken, sizeof taken);
      break;
    }
    if (ready == 0)  // quiet again after a change: build
      status = build_again(changed, build, err);
    else if (!take_changes(changes.fd, watched, changed))
      break;
  }
  err << "kep-build: stopped watching\n";
  return status;
}

}  // namespace kep::build
