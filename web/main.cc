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

int fail(const std::string& problem) {
  std::cerr << kProgram << ": " << kep::web::printable(problem) << "\n";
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
bool drop_root(std::string& problem) {
  if (geteuid() != 0) return true;
  const passwd* user = getpwnam(kGameUser);
  if (user == nullptr) {
    problem = std::string("started as root, and there is no user ") +
              kGameUser + " to run the games as";
    return false;
  }
  if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 ||
      setuid(user->pw_uid) != 0 || setuid(0) == 0) {
    problem = std::string("started as root, and cannot become ") + kGameUser;
    return false;
  }
  return true;
}

// Every game runs as the user kep-web now is: each story file must be
// readable by that user, or every game would end at its first page. The
// first that is not is named; a file the story lacks is the game's to report.
bool story_readable(const std::string& data, std::string& problem) {
  auto refuse = [&](const std::string& path) {
    const std::string why = std::strerror(errno);
    problem = path + ": " + why + as_user();
    return false;
  };
  if (access(data.c_str(), R_OK | X_OK) != 0) return refuse(data);
  for (const kep::FileDeclaration* file :
       {&kep::kFdStoryStartFile, &kep::kFdStoryFile, &kep::kFdStoryTextFile,
        &kep::kFdStoryChoiceFile}) {
    const std::string path = kep::data_path(data, *file);
    if (access(path.c_str(), R_OK) != 0 && errno != ENOENT) return refuse(path);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  auto options = kep::web::parse_options({argv + 1, argv + argc}, problem);
  if (!options) {
    std::cerr << kProgram << ": " << kep::web::printable(problem) << "\n"
              << kep::web::kUsageLine
              << "Try 'kep-web --help' for more information.\n";
    return 2;
  }
  if (options->help) {
    std::cout << kep::web::kUsageLine << kep::web::kHelp;
    return 0;
  }
  if (options->version) {
    std::cout << kProgram << " " << KEP_VERSION << "\n";
    return 0;
  }

  const std::string here = kep::web::executable_folder();
  kep::web::ServerConfig config;
  config.max_players = options->max_players;
  config.hosts = options->hosts;
  config.resume_grace = std::chrono::seconds(options->grace_seconds);
  config.idle = std::chrono::seconds(
      static_cast<long>(std::ceil(options->idle_minutes * 60)));
  auto game = kep::web::find_game(here);
  if (!game) return fail("no kep program beside " + here);
  config.game = *game;
  auto page = kep::web::find_page_files(here);
  if (!page) return fail("no page files for " + here);
  config.page_folder = *page;
  char cwd[4096];
  auto story = kep::web::find_story(
      options->dir, getcwd(cwd, sizeof cwd) ? cwd : ".", here, problem);
  if (!story) return fail(problem);
  config.story_folder = *story;

  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(options->bind, ec);
  if (ec)
    return fail("--bind takes a numeric address, not '" + options->bind + "'");
  for (const std::string& h : kep::web::loopback_hosts())
    config.hosts.push_back(h);
  if (!address.is_unspecified())
    config.hosts.push_back(kep::web::host_name_of(address));

  boost::asio::io_context io(1);
  kep::web::Server server(io, config);
  if (!server.load_page(problem)) return fail(problem);
  if (!server.listen({address, static_cast<unsigned short>(options->port)},
                     problem))
    return fail(problem);
  if (!drop_root(problem)) return fail(problem);
  if (!story_readable(config.story_folder, problem)) return fail(problem);
  if (access(config.game.c_str(), X_OK) != 0)
    return fail("cannot run the game " + config.game);

  const auto at = server.local_endpoint();
  const std::string host = at.address().is_v6()
                               ? "[" + at.address().to_string() + "]"
                               : at.address().to_string();
  std::cerr << kProgram << ": serving "
            << kep::web::printable(config.story_folder) << " on http://" << host
            << ":" << at.port() << "/" << std::endl;
  server.run();
  return 0;
}
