// The story files of a fuzz input, written where the game and kep-check look
// for them. An input holds the four files, then what the target reads next,
// separated by the line "~~~":
//   story-start.dat \n~~~\n story.dat \n~~~\n story-text.dat \n~~~\n
//   story-choice.dat \n~~~\n rest
#ifndef KEP_FUZZ_STORY_INPUT_H_
#define KEP_FUZZ_STORY_INPUT_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/story_files.h"
#include "testing/temp_dir.h"

namespace kep::fuzz {

/// The story files in the order an input holds them.
inline constexpr const FileDeclaration* kStoryFiles[] = {
    &kFdStoryStartFile, &kFdStoryFile, &kFdStoryTextFile, &kFdStoryChoiceFile};

struct StoryInput {
  std::vector<std::string_view> files;  // at most four, in kStoryFiles order
  std::string_view rest;  // after the fourth file; empty when there is none
};

/// Cuts `input` into its story files and writes them to dir's data/; a file
/// whose part is missing is removed, so its open fails.
inline StoryInput write_story_files(std::string_view input,
                                    const TempDir& dir) {
  constexpr std::string_view kSeparator = "\n~~~\n";
  StoryInput cut;
  while (cut.files.size() < 4) {
    std::size_t at = input.find(kSeparator);
    if (at == std::string_view::npos) break;
    cut.files.push_back(input.substr(0, at));
    input.remove_prefix(at + kSeparator.size());
  }
  if (cut.files.size() == 4)
    cut.rest = input;
  else
    cut.files.push_back(input);

  for (std::size_t i = 0; i < 4; ++i) {
    std::string name = std::string("data/") + kStoryFiles[i]->file_name;
    if (i < cut.files.size())
      dir.write(name, std::string(cut.files[i]));
    else
      std::filesystem::remove(dir.path() + "/" + name);
  }
  return cut;
}

}  // namespace kep::fuzz

#endif  // KEP_FUZZ_STORY_INPUT_H_
