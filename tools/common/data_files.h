// The four story files as the tools number them: in the order the game
// declares them, which is also the order findings about them are printed in.
// Their names and record lengths are the game's own declarations.
#ifndef KEP_TOOLS_COMMON_DATA_FILES_H_
#define KEP_TOOLS_COMMON_DATA_FILES_H_

#include "data/story_files.h"

namespace kep::tools {

enum DataFile { kStartFile, kPageFile, kTextFile, kChoiceFile, kDataFiles };

/// The declaration of data file `file` (0 to kDataFiles - 1).
inline const FileDeclaration& data_file(int file) {
  static const FileDeclaration* const kFiles[kDataFiles] = {
      &kFdStoryStartFile, &kFdStoryFile, &kFdStoryTextFile,
      &kFdStoryChoiceFile};
  return *kFiles[file];
}

/// "story-start.dat", "story.dat", "story-text.dat", "story-choice.dat".
inline const char* data_file_name(int file) {
  return data_file(file).file_name;
}

}  // namespace kep::tools

#endif  // KEP_TOOLS_COMMON_DATA_FILES_H_
