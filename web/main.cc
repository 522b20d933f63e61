// kep-web: serves the story to web browsers, one game per visitor. See
// server.h for how, and kep-web(6) for the operator's view.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

#include "data/story_files.h"
#include "options.h"
#include "places.h"
#include "server.h"

#ifndef KEP_VERSION
#define KEP_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "kep-web";
// The unprivileged user the games run as when kep-web is started as root.
constexpr const char* kGameUser = "nobody";

int fail(const kep::Status& status) {
  std::cerr << kProgram << ": " << kep::web::printable(status.report()) << "\n";
  return 1;
}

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
kep::Status drop_root() {
  if (geteuid() != 0) return {};
  const passwd* user = getpwnam(kGameUser);
  if (user == nullptr)
    return kep::Status::error(kep::StatusCode::kNotFound, "",
                              std::string("started as root, and there is no "
                                          "user ") +
                                  kGameUser + " to run the games as");
  if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 ||
      setuid(user->pw_uid) != 0 || setuid(0) == 0)
    return kep::Status::error(
        kep::StatusCode::kDenied, "",
        std::string("started as root, and cannot become ") + kGameUser);
  return {};
}

// Every game runs as the user kep-web now is: each story file must be
// readable by that user, or every game would end at its first page. The
// first that is not is named; a file the story lacks is the game's to report.
kep::Status story_readable(const std::string& data) {
  auto refuse = [](const std::string& path) {
    const int error = errno;
    return kep::Status::error(kep::code_of_errno(error), path,
                              std::strerror(error) + as_user());
  };
  if (access(data.c_str(), R_OK | X_OK) != 0) return refuse(data);
  for (const kep::FileDeclaration* file :
       {&kep::kFdStoryStartFile, &kep::kFdStoryFile, &kep::kFdStoryTextFile,
        &kep::kFdStoryChoiceFile}) {
    const std::string path = kep::data_path(data, *file);
    if (access(path.c_str(), R_OK) != 0 && errno != ENOENT) return refuse(path);
  }
  return {};
}

// The game kep-web starts for each player, as the user it now is.
kep::Status game_runnable(const std::string& game) {
  if (access(game.c_str(), X_OK) == 0) return {};
  return kep::Status::error(kep::code_of_errno(errno), "",
                            "cannot run the game " + game);
}

// The command line, refused with the usage and status 2.
int refuse_usage(const kep::Status& status) {
  std::cerr << kProgram << ": " << kep::web::printable(status.report()) << "\n"
            << kep::web::kUsageLine
            << "Try 'kep-web --help' for more information.\n";
  return 2;
}

// What the server runs and serves, from the options and the places beside
// kep-web: the game, the page, the story and the names it answers to, and
// the address it listens on.
kep::Status configure(const kep::web::Options& options,
                      kep::web::ServerConfig& config,
                      boost::asio::ip::address& address) {
  const std::string here = kep::web::executable_folder();
  config.max_players = options.max_players;
  config.hosts = options.hosts;
  config.resume_grace = std::chrono::seconds(options.grace_seconds);
  config.idle = std::chrono::seconds(
      static_cast<long>(std::ceil(options.idle_minutes * 60)));
  kep::Status s = kep::web::find_game(here, config.game);
  if (s.ok()) s = kep::web::find_page_files(here, config.page_folder);
  char cwd[4096];
  if (s.ok())
    s = kep::web::find_story(options.dir, getcwd(cwd, sizeof cwd) ? cwd : ".",
                             here, config.story_folder);
  if (!s.ok()) return s;

  boost::system::error_code ec;
  address = boost::asio::ip::make_address(options.bind, ec);
  if (ec)
    return kep::Status::error(
        kep::StatusCode::kUsage, "",
        "--bind takes a numeric address, not '" + options.bind + "'");
  for (const std::string& h : kep::web::loopback_hosts())
    config.hosts.push_back(h);
  if (!address.is_unspecified())
    config.hosts.push_back(kep::web::host_name_of(address));
  return {};
}

// The page in memory and the port open, then root given up: what the games
// need must be there for the user they run as.
kep::Status open_server(kep::web::Server& server,
                        const boost::asio::ip::tcp::endpoint& at) {
  kep::Status s = server.load_page();
  if (s.ok()) s = server.listen(at);
  if (s.ok()) s = drop_root();
  if (s.ok()) s = story_readable(server.config().story_folder);
  if (s.ok()) s = game_runnable(server.config().game);
  return s;
}

// Says where the story is served, then serves it until a stop signal.
void serve(kep::web::Server& server) {
  const auto at = server.local_endpoint();
  const std::string host = at.address().is_v6()
                               ? "[" + at.address().to_string() + "]"
                               : at.address().to_string();
  std::cerr << kProgram << ": serving "
            << kep::web::printable(server.config().story_folder)
            << " on http://" << host << ":" << at.port() << "/" << std::endl;
  server.run();
}

}  // namespace

int main(int argc, char** argv) {
  kep::web::Options options;
  if (kep::Status s = kep::web::parse_options({argv + 1, argv + argc}, options);
      !s.ok())
    return refuse_usage(s);
  if (options.help) {
    std::cout << kep::web::kUsageLine << kep::web::kHelp;
    return 0;
  }
  if (options.version) {
    std::cout << kProgram << " " << KEP_VERSION << "\n";
    return 0;
  }

  kep::web::ServerConfig config;
  boost::asio::ip::address address;
  if (kep::Status s = configure(options, config, address); !s.ok())
    return fail(s);
  boost::asio::io_context io(1);
  kep::web::Server server(io, config);
  if (kep::Status s = open_server(
          server, {address, static_cast<unsigned short>(options.port)});
      !s.ok())
    return fail(s);
  serve(server);
  return 0;
}
