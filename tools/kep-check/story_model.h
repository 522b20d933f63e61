// What kep-check keeps of a data directory's four story files: the
// structure of the story, not its prose. The files are read once, in order,
// with the game's own reader (kep::StoryFiles, kep::RecordFile):
//
//   story-start.dat   per episode 1-4: the line and id of its last start
//                     record, the file's last record
//   story.dat         every page index record's columns 1-4 (its key), in
//                     file order: the states of play
//   story-text.dat    per page key: the line of its first text record and
//                     whether that text holds "GAME OVER"; the same for the
//                     file's last record
//   story-choice.dat  per page key: for each slot the line and destination
//                     of the last choice record filling it; the line of the
//                     first record numbered outside 1-4
//
// Text and choice records of keys that no page index record carries are
// passed over, so memory does not grow with the size of those two files.
// Findings that quote a record read it again (story_check.cc).
//
// Lines and records: the reader makes every line one record, so record i of
// a file is its line i + 1.
#ifndef KEP_TOOLS_KEP_CHECK_STORY_MODEL_H_
#define KEP_TOOLS_KEP_CHECK_STORY_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "common/data_files.h"
#include "common/text.h"
#include "data/record_file.h"
#include "data/story_files.h"

namespace kep::check {

/// The four files in the order they are declared; also the order findings
/// are printed in.
using tools::kChoiceFile;
using tools::kPageFile;
using tools::kStartFile;
using tools::kTextFile;
inline constexpr int kFileCount = tools::kDataFiles;

inline constexpr int kNone = -1;
using tools::idx;

/// Columns 1-4 of a record (episode digit and story id), or a story id
/// alone in the low three bytes, packed into one number for hashing.
using Key = std::uint32_t;
Key key_of(const char* columns, std::size_t count);
/// The characters of a packed key: 4 for a page key, 3 for an id.
std::string key_chars(Key key, std::size_t count);

/// A small open-addressing map from packed keys to dense indexes 0..n-1.
class KeyIndex {
 public:
  /// The index of `key`, or kNone.
  int find(Key key) const;
  /// The index of `key`, added as size() when new.
  int insert(Key key);
  int size() const { return static_cast<int>(keys_.size()); }
  Key key(int index) const { return keys_[idx(index)]; }

 private:
  void grow();
  std::vector<std::int32_t> table_;  // kNone or an index into keys_
  std::vector<Key> keys_;
};

/// Where a slot leads, before the search for its page: an index into
/// StoryModel::ids, or one of these.
enum SlotTo : std::int32_t {
  kSlotEmpty = -1,    // no record, or destination 998: cannot be taken
  kSlotEnding = -2,   // destination 999
  kSlotMissing = -3,  // no page index record carries the destination
};

/// Facts about one page key (columns 1-4 of a page index record), shared by
/// every record with that key: the game looks a page's text and choices up
/// under the record's columns 1-4.
struct PageFacts {
  std::uint32_t text_line = 0;      // first matching text record, 0 none
  std::uint32_t bad_line = 0;       // first choice numbered outside 1-4
  std::uint32_t slot_line[4] = {};  // the record filling each slot, 0 none
  std::int32_t slot_to[4] = {kSlotEmpty, kSlotEmpty, kSlotEmpty, kSlotEmpty};
  bool text_lost = false;        // own text holds "GAME OVER"
  bool text_other_case = false;  // own text holds "game over" otherwise
};

/// The text the last record of the text file would show.
struct LastText {
  std::uint32_t line = 0;  // 0: the file has no record
  Key key = 0;
  bool lost = false;
  bool other_case = false;
};

struct StartFacts {
  std::uint32_t line = 0;        // last start record of the episode, 0 none
  char id[3] = {'0', '0', '0'};  // its id; 000 without one
};

struct StoryModel {
  /// The folder the four files were read from, held open so that every
  /// later read of a record (a finding's quote, a map's text) is of the
  /// same build of the story.
  std::shared_ptr<StoryFolder> folder;
  int folder_fd() const { return folder ? folder->fd() : AT_FDCWD; }

  std::string paths[kFileCount];
  std::size_t record_lengths[kFileCount] = {};
  bool readable[kFileCount] = {false, false, false, false};
  Status failures[kFileCount];  // the reader's failure; ok when read

  StartFacts starts[4];                       // episodes 1-4
  char last_start[4] = {' ', ' ', ' ', ' '};  // the file's last record
  bool has_start_record = false;

  std::vector<std::int32_t> page_key;  // by state: index into keys/pages
  KeyIndex keys;                       // page keys
  std::vector<PageFacts> pages;        // by page key
  KeyIndex ids;                        // story ids of the page index records
  LastText last_text;

  int states() const { return static_cast<int>(page_key.size()); }
  /// Columns 1-4 of a page index record.
  std::string key(int state) const {
    return key_chars(keys.key(page_key[idx(state)]), 4);
  }
  const PageFacts& facts(int state) const {
    return pages[idx(page_key[idx(state)])];
  }

  /// True when all four files were read to their end.
  bool complete() const;
};

/// Reads every record of `file`, from its first to its end, handing the
/// file to `take` at each record; the file is opened in the folder open as
/// `folder` (see RecordFile::open). Returns the reader's failure, if any.
template <typename Take>
Status read_records(RecordFile& file, Take take, int folder = AT_FDCWD) {
  Status status = file.open(folder);
  if (!status.ok()) return status;
  ReadOutcome outcome;
  while ((outcome = file.read_next()) == ReadOutcome::kRecord) take(file);
  status = outcome == ReadOutcome::kError ? file.status() : Status();
  Status closed = file.close();
  return status.ok() ? closed : status;
}

/// Reads the four files of `dir`, all of one build of the story: they are
/// opened in the folder held open, and when a build replaces the folder
/// while they are read (its files vanish from the folder held), they are
/// read again from the new one. A file that cannot be opened or read
/// leaves readable[] false and its failure in failures[]; after three
/// builds in a row, the reason says that the story kept changing.
/// `fs`: the file system they are read through (tests hand in one that
/// acts first).
StoryModel read_story(std::string_view dir,
                      FileSystem& fs = real_file_system());

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_MODEL_H_
