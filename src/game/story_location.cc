#include "game/story_location.h"

#include <filesystem>
#include <system_error>

#include "data/story_files.h"

// Where an installation puts the story's folder, relative to the folder it
// puts the game in; CMake computes it from the install directories.
#ifndef KEP_SHARE_FROM_GAME
#define KEP_SHARE_FROM_GAME "../share/games/kep"
#endif

namespace kep {

std::string installed_story_directory(std::string_view executable) {
  std::filesystem::path game(executable);
  return (game.parent_path() / KEP_SHARE_FROM_GAME / "data")
      .lexically_normal()
      .string();
}

std::string installed_story_directory() {
  std::error_code error;
  std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) return "";
  return installed_story_directory(self.string());
}

StoryLocation find_story(const std::optional<std::string>& dir,
                         std::string_view installed, std::string_view local) {
  if (dir) return {data_directory(*dir), ""};
  if (holds_story_file(local)) return {std::string(local), ""};
  if (!installed.empty() && holds_story_file(installed))
    return {std::string(installed), ""};
  std::string looked = "no story found: looked in " + std::string(local);
  if (!installed.empty()) looked += " and in " + std::string(installed);
  return {std::string(local), looked};
}

}  // namespace kep
