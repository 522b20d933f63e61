/*
 * Builds the story files' paths, picks the data directory for a folder the player names, and holds
 * a story folder open by descriptor. StoryFolder keeps the device and inode of the folder it
 * opened, and follow() takes a new folder only when the path leads to a different one. StoryFiles
 * declares one RecordFile per story file; nothing is opened.
 */
#include "data/story_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kep {

std::string data_path(std::string_view dir, const FileDeclaration& file) {
  std::string path(dir);
  path += '/';
  path += file.file_name;
  return path;
}

// Having any one of the four is enough. stat only shows that something is there; a folder or an
// unreadable file fails later, at open.
bool holds_story_file(std::string_view dir) {
  struct stat st {};
  for (const FileDeclaration* f : {&kFdStoryStartFile, &kFdStoryFile,
                                   &kFdStoryTextFile, &kFdStoryChoiceFile})
    if (::stat(data_path(dir, *f).c_str(), &st) == 0) return true;
  return false;
}

std::string data_directory(std::string_view dir) {
  std::string base(dir);
  if (holds_story_file(base)) return base;
  std::string data = base + "/data";
  struct stat st {};
  if (::stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return data;
  return base;
}

StoryFolder::~StoryFolder() {
  if (fd_ != AT_FDCWD) ::close(fd_);
}

// A missing path, or one that is not a folder, is never a replacement; when nothing is held, any
// folder is.
bool StoryFolder::replaced() const {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return fd_ == AT_FDCWD || st.st_dev != dev_ || st.st_ino != ino_;
}

bool StoryFolder::follow() {
  if (!replaced()) return false;
  // The identity comes from fstat on the new descriptor, so it describes the folder actually
  // opened. On any failure, the folder held stays.
  int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  if (fd_ != AT_FDCWD) ::close(fd_);
  fd_ = fd;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return true;
}

StoryFiles::StoryFiles(std::string_view dir, FileSystem& fs)
    : folder(std::string(dir)),
      fd_story_start_file(data_path(dir, kFdStoryStartFile),
                          kFdStoryStartFile.record_length, fs),
      fd_story_file(data_path(dir, kFdStoryFile), kFdStoryFile.record_length,
                    fs),
      fd_story_text_file(data_path(dir, kFdStoryTextFile),
                         kFdStoryTextFile.record_length, fs),
      fd_story_choice_file(data_path(dir, kFdStoryChoiceFile),
                           kFdStoryChoiceFile.record_length, fs) {}

}  // namespace kep
