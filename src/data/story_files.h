// The four story data files of a data directory (./data for the game): their
// declarations and one RecordFile each. Declaring opens nothing; each scan
// opens, reads from the first record and closes its own file.
//
//   select name            file             record  work area
//   FD-STORY-START-FILE    story-start.dat     4    WS-STORY-START
//   FD-STORY-FILE          story.dat           4    WS-STORY (1036)
//   FD-STORY-TEXT-FILE     story-text.dat   1004    WS-STORY-TEXT
//   FD-STORY-CHOICE-FILE   story-choice.dat  263    WS-STORY-CHOICE
#ifndef KEP_DATA_STORY_FILES_H_
#define KEP_DATA_STORY_FILES_H_

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "data/record_file.h"

namespace kep {

struct FileDeclaration {
  const char* select_name;
  const char* file_name;
  std::size_t record_length;
};

inline constexpr FileDeclaration kFdStoryStartFile{"FD-STORY-START-FILE",
                                                   "story-start.dat", 4};
inline constexpr FileDeclaration kFdStoryFile{"FD-STORY-FILE", "story.dat", 4};
inline constexpr FileDeclaration kFdStoryTextFile{"FD-STORY-TEXT-FILE",
                                                  "story-text.dat", 1004};
inline constexpr FileDeclaration kFdStoryChoiceFile{"FD-STORY-CHOICE-FILE",
                                                    "story-choice.dat", 263};

/// The directory the game reads, relative to its working directory.
inline constexpr std::string_view kDataDirectory = "./data";

/// "dir/file_name", e.g. "./data/story.dat".
std::string data_path(std::string_view dir, const FileDeclaration& file);

/// Whether `dir` holds at least one of the four story files.
bool holds_story_file(std::string_view dir);

/// The data directory a folder named by the player or author stands for:
/// `dir` itself when it holds a story file, else dir/data when that is a
/// folder, else `dir` (whose files then fail to open where they are read).
std::string data_directory(std::string_view dir);

/// The data folder a game reads its story from, held open from scan to
/// scan so that the records of one page all come from one build of the
/// story.
///
/// kep-build puts a new story in place by putting a new folder at the
/// folder's path (it never rewrites a file of a folder in place), then
/// removing the old folder's files. So a file opened in the folder held is
/// always of the story the game took, or is gone; and a folder other than
/// the one held at the path is a new story.
class StoryFolder {
 public:
  explicit StoryFolder(std::string path) : path_(std::move(path)) {}
  ~StoryFolder();
  StoryFolder(const StoryFolder&) = delete;
  StoryFolder& operator=(const StoryFolder&) = delete;

  /// Whether a folder other than the one held stands at the path now (any
  /// folder, when none is held). Nothing at the path is no new story: a
  /// build without an exchange leaves the path empty between two renames.
  bool replaced() const;
  /// Holds the folder at the path when replaced(); true when it took one.
  /// When the path names no folder it can open, the folder held stays (or
  /// none is held) and the result is false.
  bool follow();
  /// The folder's descriptor, for RecordFile::open(); AT_FDCWD when none
  /// is held, so that files are opened by their paths.
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_ = AT_FDCWD;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

struct StoryFiles {
  /// `fs`: the file system every file is read through (tests hand in one
  /// whose calls fail).
  explicit StoryFiles(std::string_view dir,
                      FileSystem& fs = real_file_system());

  StoryFolder folder;

  RecordFile fd_story_start_file;
  RecordFile fd_story_file;
  RecordFile fd_story_text_file;
  RecordFile fd_story_choice_file;
};

}  // namespace kep

#endif  // KEP_DATA_STORY_FILES_H_
