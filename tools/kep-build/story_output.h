// kep-build's files: reading a source whole, and putting a built story in
// place so that its four files change together, for the game reading them
// and for a second build writing them.
//
// The output folder DIR (the data folder itself) is replaced whole:
//
//   PARENT/.NAME.kep-build-XXXXXX   a fresh folder beside DIR: the four
//                                   files are written, synced and checked
//                                   in it while the build holds it locked
//   exchange(fresh, DIR)            renameat2(RENAME_EXCHANGE): in one step
//                                   DIR is the new story and the fresh name
//                                   holds the old one (a first build renames
//                                   the fresh folder to DIR instead)
//   the old folder's files removed, then the folder
//
// Any path the game opens names either the whole old story or the whole
// new one; a reader holding a file open reads the one it opened to its end.
// Builds into one DIR are serialised by a lock on PARENT, held from the
// exchange to the end; a build killed at any step leaves DIR whole and a
// fresh folder that no live build holds locked, which the next build into
// PARENT removes. Where the file system cannot exchange two names, DIR is
// renamed aside and the fresh folder renamed to DIR: for a moment no story
// is there, but never a mixed one, and a failure renames the old back.
//
// DIR must hold nothing but the story files, as everything in it is
// replaced; a DIR that holds anything else is refused and left alone.
#ifndef KEP_TOOLS_KEP_BUILD_STORY_OUTPUT_H_
#define KEP_TOOLS_KEP_BUILD_STORY_OUTPUT_H_

#include <string>

#include "base/file_system.h"
#include "base/status.h"
#include "common/data_files.h"
#include "common/replace_file.h"

namespace kep::build {

/// Reads the whole file at `path` into `bytes`. Fails on a folder, on
/// anything else that is not a regular file (a FIFO, a device) without
/// waiting for it, and on a file larger than `limit` bytes.
Status read_whole_file(FileSystem& fs, const std::string& path,
                       std::string& bytes, std::size_t limit);

/// Creates the file at `path` (it must not exist) holding `content`, synced
/// to the disk. The file is closed whatever fails.
Status write_new_file(FileSystem& fs, const std::string& path,
                      const std::string& content);

/// A story being put in place in `dir`.
class StoryOutput {
 public:
  StoryOutput(FileSystem& fs, std::string dir)
      : fs_(fs), dir_(std::move(dir)) {}
  /// Removes the fresh folder (and its files) when the story was not put in
  /// place, and gives up the locks.
  ~StoryOutput();

  /// Creates the fresh folder beside `dir` and writes `files` into it.
  Status write(const std::string (&files)[tools::kDataFiles]);
  /// The fresh folder, to check the story in before it is put in place.
  const std::string& fresh() const { return fresh_; }
  /// Puts the story in place: waits for other builds into the same parent,
  /// removes what killed builds left, refuses a `dir` holding other files,
  /// and exchanges. Afterwards the old story is gone.
  Status put_in_place();

 private:
  Status fail(const std::string& path, const char* operation);
  /// Sets target_ and parent_ from dir_, and `name` to the folder's name.
  Status find_target(std::string& name);
  /// Makes the fresh folder beside the target (named after `name`) and
  /// locks it.
  Status make_fresh(const std::string& name);
  /// Refuses a target that holds anything but story files.
  Status refuse_other_files();
  /// Where the file system cannot exchange two folders: the old one aside
  /// and the fresh one in its place.
  Status replace_in_two_renames();
  Status remove_leftovers(const std::string& name);
  /// Renames `from` to `to`, which must not exist: renameat2() with
  /// RENAME_NOREPLACE, or rename() where the file system has no such flag.
  int move(const std::string& from, const std::string& to);
  /// Unlinks the four story files in the folder open as `dir`.
  void remove_story_files(int dir);
  /// Empties and removes the folder at `path`; a symbolic link there is
  /// left alone.
  void remove_story_folder(const std::string& path);

  FileSystem& fs_;
  std::string dir_;     // as given
  std::string target_;  // dir_ with a final symbolic link followed
  std::string parent_;
  std::string fresh_;
  int fresh_fd_ = -1;   // locked while this build works in it
  int parent_fd_ = -1;  // locked while this build puts its story in place
  bool placed_ = false;
};

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_STORY_OUTPUT_H_
