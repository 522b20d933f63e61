// kep-web's start, step by step. See start_up.h.
#include "start_up.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "data/story_files.h"
#include "places.h"

namespace kep::web {

namespace {

// The unprivileged user the games run as when kep-web is started as root.
constexpr const char* kGameUser = "nobody";

// " (the games run as nobody)" once root has been given up: the user the
// story must be readable by.
std::string as_user() {
  const passwd* user = getpwuid(getuid());
  const std::string name =
      user != nullptr ? user->pw_name : "user " + std::to_string(getuid());
  return " (the games run as " + name + ")";
}

// Started as root, the server (and every game it starts) goes on as
// kGameUser once its port is open; without that user it does not start.
Status drop_root() {
  if (geteuid() != 0) return {};
  const passwd* user = getpwnam(kGameUser);
  if (user == nullptr)
    return Status::error(StatusCode::kNotFound, "",
                         std::string("started as root, and there is no user ") +
                             kGameUser + " to run the games as");
  if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 ||
      setuid(user->pw_uid) != 0 || setuid(0) == 0)
    return Status::error(
        StatusCode::kDenied, "",
        std::string("started as root, and cannot become ") + kGameUser);
  return {};
}

// Every game runs as the user kep-web now is: each story file must be
// readable by that user, or every game would end at its first page. The
// first that is not is named; a file the story lacks is the game's to report.
Status story_readable(const std::string& data) {
  auto refuse = [](const std::string& path) {
    const int error = errno;
    return Status::error(code_of_errno(error), path,
                         std::strerror(error) + as_user());
  };
  if (access(data.c_str(), R_OK | X_OK) != 0) return refuse(data);
  for (const FileDeclaration* file : {&kFdStoryStartFile, &kFdStoryFile,
                                      &kFdStoryTextFile, &kFdStoryChoiceFile}) {
    const std::string path = data_path(data, *file);
    if (access(path.c_str(), R_OK) != 0 && errno != ENOENT) return refuse(path);
  }
  return {};
}

// The game kep-web starts for each player, as the user it now is.
Status game_runnable(const std::string& game) {
  if (access(game.c_str(), X_OK) == 0) return {};
  return Status::error(code_of_errno(errno), "", "cannot run the game " + game);
}

}  // namespace

// What the server runs and serves, from the options and the places beside
// kep-web: the game, the page, the story and the names it answers to, and
// the address it listens on.
Status configure(const Options& options, ServerConfig& config,
                 boost::asio::ip::address& address) {
  // The address first: it is part of the command line, refused before
  // anything is looked for.
  boost::system::error_code ec;
  address = boost::asio::ip::make_address(options.bind, ec);
  if (ec)
    return Status::error(
        StatusCode::kUsage, "",
        "--bind takes a numeric address, not '" + options.bind + "'");
  const std::string here = executable_folder();
  config.max_players = options.max_players;
  config.hosts = options.hosts;
  config.resume_grace = std::chrono::seconds(options.grace_seconds);
  config.idle = std::chrono::seconds(
      static_cast<long>(std::ceil(options.idle_minutes * 60)));
  Status s = find_game(here, config.game);
  if (s.ok()) s = find_page_files(here, config.page_folder);
  char cwd[4096];
  if (s.ok())
    s = find_story(options.dir, getcwd(cwd, sizeof cwd) ? cwd : ".", here,
                   config.story_folder);
  if (!s.ok()) return s;
  for (const std::string& h : loopback_hosts()) config.hosts.push_back(h);
  if (!address.is_unspecified()) config.hosts.push_back(host_name_of(address));
  return {};
}

// The page in memory and the port open, then root given up: what the games
// need must be there for the user they run as.
Status open_server(Server& server, const boost::asio::ip::tcp::endpoint& at,
                   FileSystem& fs) {
  Status s = server.load_page(fs);
  if (s.ok()) s = server.listen(at);
  if (s.ok()) s = drop_root();
  if (s.ok()) s = story_readable(server.config().story_folder);
  if (s.ok()) s = game_runnable(server.config().game);
  return s;
}

}  // namespace kep::web
