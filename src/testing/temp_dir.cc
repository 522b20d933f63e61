/*
 * Makes a uniquely named folder under the system temporary directory, writes files into it, and
 * removes the whole tree when the object is destroyed. write_story_files takes each of the four
 * story file names from its FileDeclaration and writes, through write, only the contents that are
 * present.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "data/story_files.h"

namespace kep {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kep-test-XXXXXX").string();
  // mkdtemp replaces the six X's in the buffer itself, so pattern holds the path it made.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps remove_all from throwing out of the destructor; a failed removal
  // is ignored.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name,
                           const std::string& content) const {
  std::filesystem::path file = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  return file.string();
}

std::string TempDir::write_story_files(const std::string& folder,
                                       const StoryFileContents& files) const {
  const std::string prefix = folder.empty() ? "" : folder + "/";
  const std::pair<const FileDeclaration*, const std::optional<std::string>*>
      table[] = {{&kFdStoryStartFile, &files.start},
                 {&kFdStoryFile, &files.index},
                 {&kFdStoryTextFile, &files.text},
                 {&kFdStoryChoiceFile, &files.choice}};
  for (const auto& [declaration, content] : table)
    if (*content) write(prefix + declaration->file_name, **content);
  // With folder "", the root path comes back with no trailing slash.
  return folder.empty() ? path_ : path_ + "/" + folder;
}

}  // namespace kep
