/*
 * Chooses the story directory for a run: the folder the player names, else a local folder holding
 * a story file, else the story installed beside the executable.
 */
#include "data/story_location.h"

#include <filesystem>
#include <system_error>

#include "base/install_paths.h"
#include "data/story_files.h"

namespace kep {

std::string running_executable() {
  std::error_code error;
  std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  // Any error, or a relative result, gives "", and with it no installed story.
  if (error || !self.is_absolute()) return "";
  return self.string();
}

std::string beside(std::string_view executable, std::string_view relative) {
  std::filesystem::path program(executable);
  // lexically_normal drops "." and ".." without looking at the disk, so symbolic links are left as
  // they are.
  return (program.parent_path() / relative).lexically_normal().string();
}

std::string installed_story_directory(std::string_view executable) {
  return beside(executable, std::string(kShareFromGames) + "/data");
}

std::string installed_story_directory() {
  const std::string self = running_executable();
  return self.empty() ? "" : installed_story_directory(self);
}

StoryLocation find_story(const std::optional<std::string>& dir,
                         std::string_view installed, std::string_view local) {
  // A named folder is taken without checking it, and not_found stays empty.
  if (dir) return {data_directory(*dir), ""};
  if (holds_story_file(local)) return {std::string(local), ""};
  if (!installed.empty() && holds_story_file(installed))
    return {std::string(installed), ""};
  // With no installed story this reads "no story found: looked in ./data".
  std::string looked = "no story found: looked in " + std::string(local);
  if (!installed.empty()) looked += " and in " + std::string(installed);
  return {std::string(local), looked};
}

}  // namespace kep
