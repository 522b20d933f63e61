// A temporary directory for tests, removed with everything in it when the
// object goes away.
#ifndef KEP_TESTING_TEMP_DIR_H_
#define KEP_TESTING_TEMP_DIR_H_

#include <optional>
#include <string>

namespace kep {

/// The four story files byte for byte, as they are written; a file left as
/// std::nullopt is not written.
struct StoryFileContents {
  std::optional<std::string> start, index, text, choice;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// Writes `content` to path()/name (creating folders on the way) and
  /// returns the file's path.
  std::string write(const std::string& name, const std::string& content) const;
  /// Writes the story files into path()/`folder` ("" for path() itself)
  /// under the names the game reads, and returns that folder's path.
  std::string write_story_files(const std::string& folder,
                                const StoryFileContents& files) const;

 private:
  std::string path_;
};

}  // namespace kep

#endif  // KEP_TESTING_TEMP_DIR_H_
