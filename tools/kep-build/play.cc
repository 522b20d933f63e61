#include "play.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/install_paths.h"
#include "base/run_stop.h"
#include "data/story_location.h"
#include "kep_build.h"
#include "story_output.h"

namespace kep::build {

namespace {

bool executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

void remove_folder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Waits until process `pid` has ended. `pidfd` is a descriptor of it, or
// -1 where the kernel has none: then the process is asked after now and
// then.
void wait_for_end(pid_t pid, int pidfd) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    return;
  }
  while (::kill(pid, 0) == 0 || errno == EPERM) ::usleep(250 * 1000);
}

// In a process of its own, away from the terminal and its signals: waits
// for `game` (this process, once it has become the game) to end, then
// removes `folder`. Returns once the watcher holds its grip on the game, so
// that the game cannot end unseen.
bool start_cleaner(pid_t game, const std::string& folder) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return false;
  }
  if (child == 0) {
    // The middle process ends at once, so the cleaner is no child of the
    // game, which waits only for the children it starts.
    if (::fork() != 0) ::_exit(0);
    ::setsid();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, game, 0));
    ::close(ready[0]);
    (void)!::write(ready[1], "x", 1);
    ::close(ready[1]);
    wait_for_end(game, pidfd);
    remove_folder(folder);
    ::_exit(0);
  }
  ::close(ready[1]);
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  char byte;
  ssize_t n;
  while ((n = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  return n == 1;
}

}  // namespace

std::string find_game() {
  // Beside this program in a build tree; in the games folder of the
  // installation this program is in.
  const std::string self = running_executable();
  if (!self.empty()) {
    for (const std::string& game :
         {beside(self, "kep"),
          beside(self, std::string(kGamesFromBin) + "/kep")})
      if (executable(game)) return game;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  char here[4096];
  const std::string cwd = ::getcwd(here, sizeof here) ? here : ".";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry is the working folder. The game runs in a folder of
    // its own, so a folder named relative to this one is made whole.
    std::string dir = end > at ? dirs.substr(at, end - at) : std::string(".");
    if (dir[0] != '/') dir = cwd + "/" + dir;
    if (executable(dir + "/kep")) return dir + "/kep";
    at = end + 1;
  }
  return "";
}

Status play_in(const std::string& game, const std::string& folder) {
  Status failed;
  if (::chdir(folder.c_str()) != 0) {
    const int error = errno;
    failed = Status::error(code_of_errno(error), folder, std::strerror(error));
  } else if (!start_cleaner(::getpid(), folder)) {
    const int error = errno;
    failed = Status::error(
        code_of_errno(error), "",
        std::string("cannot start the clean-up: ") + std::strerror(error));
  } else {
    // The game starts with the signals as a shell would give them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    char* argv[] = {const_cast<char*>(game.c_str()), nullptr};
    ::execv(game.c_str(), argv);
    const int error = errno;
    // The cleaner sees this process end and removes the folder.
    return Status::error(code_of_errno(error), game, std::strerror(error));
  }
  remove_folder(folder);
  return failed;
}

std::string temp_parent() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

namespace {

// What --play tells the author before the game starts.
std::string play_note(int digit, const std::string& name,
                      const std::string& id) {
  std::string page_name = name.empty() ? id : name + " (" + id + ")";
  return digit == 4
             ? "episodes 4 and 1 start at " + page_name +
                   " in a story built for this game alone: pick episode 1, as "
                   "episode 4 opens only once an episode is won; quit the game "
                   "(3 on the main menu, or Ctrl-C) to come back"
             : "episode " + std::to_string(digit) + " starts at " + page_name +
                   " in a story built for this game alone: pick episode " +
                   std::to_string(digit) +
                   "; quit the game (3 on the main menu, or Ctrl-C) to come "
                   "back";
}

}  // namespace

Status play_folder(FileSystem& fs, const CompiledStory& story,
                   const CompiledPage& page, Play& play) {
  play.folder.clear();
  std::string pattern = temp_parent() + "/kep-play-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    const int error = errno;
    return Status::error(code_of_errno(error), "",
                         "cannot make a folder in " + temp_parent() + ": " +
                             std::strerror(error));
  }
  std::string folder = name.data();
  std::string data = folder + "/data";
  const std::string& id = story.source_of(page).id;
  int digit = story.episodes[tools::idx(page.episode)].digit;
  std::string starts = story.files[kStartFile] + std::to_string(digit) + id +
                       "\n" + (digit == 4 ? "1" + id + "\n" : "");
  play.note = play_note(digit, story.source_of(page).name, id);
  Status written;
  if (::mkdir(data.c_str(), 0777) != 0)
    written = Status::file_error(data, "create", errno);
  for (int f = 0; f < kDataFiles && written.ok(); ++f)
    written = write_new_file(fs, data + "/" + data_file_name(f),
                             f == kStartFile ? starts : story.files[f]);
  if (!written.ok()) {
    remove_folder(folder);
    return written;
  }
  play.folder = folder;
  return Status();
}

int play_built(const Play& play, std::ostream& out, std::ostream& err) {
  std::string game = find_game();
  Status failed = Status::error(
      StatusCode::kNotFound, "",
      "no game to play: kep is neither beside kep-build, nor in its "
      "installation's games folder, nor on PATH");
  if (!game.empty()) {
    err << "kep-build: " << play.note << "\n";
    out.flush();
    err.flush();
    failed = play_in(game, play.folder);  // returns only if the game fails
  } else {
    remove_folder(play.folder);
  }
  const std::string reason = failed.report();
  err << "kep-build: --play: " << report_text(reason.data(), reason.size())
      << "\n";
  return kErrors;
}

}  // namespace kep::build
