#include "places.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace kep::web {

namespace {

constexpr const char* kStoryFiles[] = {"story-start.dat", "story.dat",
                                       "story-text.dat", "story-choice.dat"};

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool holds_story_files(const std::string& folder) {
  for (const char* f : kStoryFiles)
    if (is_file(folder + "/" + f)) return true;
  return false;
}

}  // namespace

std::string executable_folder() {
  auto exe = resolved("/proc/self/exe");
  if (!exe) return ".";
  auto slash = exe->rfind('/');
  return slash == 0 ? "/" : exe->substr(0, slash);
}

std::optional<std::string> find_game(const std::string& exe_folder) {
  for (const char* relative : {"/kep", "/../games/kep", "/../bin/kep"}) {
    const std::string path = exe_folder + relative;
    if (is_file(path) && ::access(path.c_str(), X_OK) == 0)
      return resolved(path);
  }
  return std::nullopt;
}

std::optional<std::string> find_page_files(const std::string& exe_folder) {
  for (const char* relative : {"/../share/games/kep/web", "/web/page"}) {
    const std::string path = exe_folder + relative;
    if (is_file(path + "/index.html")) return resolved(path);
  }
  return std::nullopt;
}

std::optional<std::string> find_story(const std::optional<std::string>& dir,
                                      const std::string& cwd,
                                      const std::string& exe_folder,
                                      std::string& problem) {
  if (dir) {
    auto folder = resolved(*dir);
    if (!folder || !is_folder(*folder)) {
      problem = "no story folder " + *dir;
      return std::nullopt;
    }
    if (is_folder(*folder + "/data")) return folder;
    if (holds_story_files(*folder)) {
      // The game reads ./data: a data folder is played from its parent.
      auto slash = folder->rfind('/');
      if (folder->substr(slash + 1) == "data")
        return slash == 0 ? "/" : folder->substr(0, slash);
      problem = *dir +
                " holds story files but the game reads them from a folder "
                "named data: rename it, or give the folder that holds it";
      return std::nullopt;
    }
    problem = *dir + " holds no story: neither a data folder nor story files";
    return std::nullopt;
  }
  if (is_folder(cwd + "/data")) return resolved(cwd);
  for (const char* relative : {"/../share/games/kep", "/../share/kep"}) {
    const std::string path = exe_folder + relative;
    if (is_folder(path + "/data")) return resolved(path);
  }
  problem = "no story: no data folder in " + cwd + " and none installed in " +
            exe_folder + "/../share/games/kep";
  return std::nullopt;
}

}  // namespace kep::web
