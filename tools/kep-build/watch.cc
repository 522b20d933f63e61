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

}  // namespace

int watch_sources(const std::vector<std::string>& files,
                  const std::function<int()>& build, std::ostream& err) {
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &before);
  struct Restore {
    sigset_t mask;
    ~Restore() { sigprocmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  Fd signals{::signalfd(-1, &stops, SFD_CLOEXEC)};
  Fd changes{::inotify_init1(IN_CLOEXEC)};
  if (signals.fd < 0 || changes.fd < 0) {
    err << "kep-build: --watch: " << std::strerror(errno) << "\n";
    return 2;
  }
  // Watch descriptor -> the names of the sources in that folder.
  std::map<int, std::map<std::string, std::string>> watched;
  for (const std::string& file : files) {
    auto [dir, name] = split(file);
    int wd = ::inotify_add_watch(changes.fd, dir.c_str(), kChanges);
    if (wd < 0) {
      err << "kep-build: --watch: cannot watch " << shown(dir) << ": "
          << std::strerror(errno) << "\n";
      return 2;
    }
    watched[wd][name] = file;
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
    if (ready == 0) {  // quiet again after a change: build
      std::string names;
      for (const std::string& f : changed)
        names += (names.empty() ? "" : ", ") + shown(f);
      changed.clear();
      err << "kep-build: " << names << " changed: building again\n";
      err.flush();
      status = build();
      err.flush();
      continue;
    }
    alignas(inotify_event) char buffer[16384];
    ssize_t n = ::read(changes.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      auto folder = watched.find(event->wd);
      if (folder == watched.end() || event->len == 0) continue;
      auto source = folder->second.find(event->name);
      if (source != folder->second.end()) changed.insert(source->second);
    }
  }
  err << "kep-build: stopped watching\n";
  return status;
}

}  // namespace kep::build
