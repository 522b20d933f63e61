/*
 * Finds the game, the page files and the story, each relative to the running executable's folder
 * and returned with links resolved by realpath. executable_folder reads /proc/self/exe, and its
 * result is the exe_folder the other three take. Each failure is a kNotFound status naming what
 * was sought.
 */
#include "places.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "base/install_paths.h"
#include "data/story_files.h"
#include "data/story_location.h"

namespace kep::web {

namespace {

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

}  // namespace

std::string executable_folder() {
  auto exe = resolved("/proc/self/exe");
  // Falls back to the current folder when the link cannot be resolved.
  if (!exe) return ".";
  auto slash = exe->rfind('/');
  // realpath's result is absolute, so a slash is always found; one at position 0 gives "/" rather
  // than "".
  return slash == 0 ? "/" : exe->substr(0, slash);
}

// Installed, kep-web is in the game's folder; in a build tree both are in
// the build's top folder.
Status find_game(const std::string& exe_folder, std::string& game) {
  const std::string path = exe_folder + "/kep";
  // A folder named kep, or a file this process may not run, does not count.
  if (is_file(path) && ::access(path.c_str(), X_OK) == 0)
    if (auto found = resolved(path)) {
      game = *found;
      return {};
    }
  return Status::error(StatusCode::kNotFound, "",
                       "no kep program beside " + exe_folder);
}

Status find_page_files(const std::string& exe_folder, std::string& folder) {
  // The installed layout is tried before the build tree.
  for (const std::string& path :
       {exe_folder + "/" + kShareFromGames + "/web", exe_folder + "/web/page"})
    if (is_file(path + "/index.html")) {
      auto found = resolved(path);
      // A candidate that holds index.html but cannot be resolved ends the search, without trying
      // the next.
      if (!found) break;
      folder = *found;
      return {};
    }
  return Status::error(StatusCode::kNotFound, "",
                       "no page files for " + exe_folder);
}

Status find_story(const std::optional<std::string>& dir, const std::string& cwd,
                  const std::string& exe_folder, std::string& folder) {
  // A DIR that is missing or is no folder is refused before the game's rule runs.
  if (dir && !is_folder(*dir))
    return Status::error(StatusCode::kNotFound, "", "no story folder " + *dir);
  const StoryLocation story = kep::find_story(
      dir, installed_story_directory(exe_folder + "/kep"), cwd + "/data");
  if (!story.not_found.empty())
    return Status::error(StatusCode::kNotFound, "", story.not_found);
  if (!holds_story_file(story.directory))
    return Status::error(StatusCode::kNotFound, "",
                         *dir +
                             " holds no story: neither story files nor a "
                             "data folder that holds them");
  if (auto found = resolved(story.directory)) {
    folder = *found;
    return {};
  }
  return Status::file_error(story.directory, "open", errno);
}

}  // namespace kep::web
