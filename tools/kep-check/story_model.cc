/*
 * Builds a StoryModel by reading the four story files in a fixed order: starts, page index, texts,
 * then choices. KeyIndex turns page keys and story ids into dense indexes that the model's vectors
 * use. Page index records must be read before texts and choices, because those passes keep only
 * records whose key the page pass inserted. read_story repeats the whole read when a file vanished
 * because the folder was replaced, at most three times.
 */
#include "story_model.h"

#include "play_rules.h"
#include "state/copy_rules.h"
#include "story/story_rules.h"

namespace kep::check {

namespace {

// Reads every record of story file `file` through `take`; the reader's
// failure, if any, is kept as the file's.
template <typename Take>
void read_all(StoryModel& story, int file, RecordFile& records, Take take) {
  story.failures[file] = read_records(records, take, story.folder_fd());
  story.readable[file] = story.failures[file].ok();
}

std::uint32_t line_of(const RecordFile& file) {
  return static_cast<std::uint32_t>(file.line_number());
}

}  // namespace

// Packs the characters high byte first, so "1001" becomes 0x31303031. The low three bytes of a
// page key therefore equal key_of of its id columns.
Key key_of(const char* columns, std::size_t count) {
  Key key = 0;
  for (std::size_t i = 0; i < count; ++i)
    key = key << 8 | static_cast<unsigned char>(columns[i]);
  return key;
}

// Unpacks from the last character back, the inverse of key_of for the same count.
std::string key_chars(Key key, std::size_t count) {
  std::string chars(count, ' ');
  for (std::size_t i = count; i-- > 0; key >>= 8)
    chars[i] = static_cast<char>(key & 0xff);
  return chars;
}

int KeyIndex::find(Key key) const {
  if (table_.empty()) return kNone;
  std::size_t mask = table_.size() - 1;
  // Linear probing over a table whose size is a power of two, so the mask wraps the probe and the
  // 32-bit product. The table is never more than half full, so the loop always meets an empty
  // slot.
  for (std::size_t at = (key * 2654435761u) & mask;; at = (at + 1) & mask) {
    std::int32_t index = table_[at];
    if (index == kNone) return kNone;
    if (keys_[idx(index)] == key) return index;
  }
}

int KeyIndex::insert(Key key) {
  // Grows before the table would pass half full. The first insert makes 64 slots; the 33rd key
  // makes (32+1)*2 = 66 > 64, so the table doubles to 128.
  if ((keys_.size() + 1) * 2 > table_.size()) grow();
  std::size_t mask = table_.size() - 1;
  for (std::size_t at = (key * 2654435761u) & mask;; at = (at + 1) & mask) {
    std::int32_t index = table_[at];
    if (index != kNone && keys_[idx(index)] == key) return index;
    if (index == kNone) {
      table_[at] = static_cast<std::int32_t>(keys_.size());
      keys_.push_back(key);
      return table_[at];
    }
  }
}

void KeyIndex::grow() {
  std::size_t size = table_.empty() ? 64 : table_.size() * 2;
  // Every key is placed again in its new position, because the mask changes with the size.
  table_.assign(size, kNone);
  std::size_t mask = size - 1;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    std::size_t at = (keys_[i] * 2654435761u) & mask;
    while (table_[at] != kNone) at = (at + 1) & mask;
    table_[at] = static_cast<std::int32_t>(i);
  }
}

bool StoryModel::complete() const {
  for (bool r : readable)
    if (!r) return false;
  return true;
}

namespace {

// Every record lands in WS-STORY-START; the last one of an episode wins.
void read_starts(StoryModel& story, RecordFile& records) {
  read_all(story, kStartFile, records, [&](const RecordFile& file) {
    const char* r = file.record();
    std::copy(r, r + 4, story.last_start);
    story.has_start_record = true;
    // A record whose first column is not 1-4 still becomes the file's last record but sets no
    // episode; a later record of the same episode overwrites the earlier one.
    if (r[0] < '1' || r[0] > '4') return;
    StartFacts& start = story.starts[r[0] - '1'];
    start.line = line_of(file);
    std::copy(r + 1, r + 4, start.id);
  });
}

// The page loop moves each record into WS-STORY: columns 1-4 are the
// page's key, the rest of the work area blanks.
void read_pages(StoryModel& story, RecordFile& records) {
  read_all(story, kPageFile, records, [&](const RecordFile& file) {
    const char* r = file.record();
    // A duplicate key returns its existing index, so pages gains an entry only for a new key and
    // stays in step with keys. Every record still gets its own page_key entry.
    int k = story.keys.insert(key_of(r, 4));
    if (k == static_cast<int>(story.pages.size())) story.pages.emplace_back();
    story.page_key.push_back(k);
    story.ids.insert(key_of(r + 1, 3));
  });
  story.page_key.shrink_to_fit();
  story.pages.shrink_to_fit();
}

// The text scan stops at the first record matching the page; a page
// without one shows the file's last record.
void read_texts(StoryModel& story, RecordFile& records) {
  WsStoryText last;
  read_all(story, kTextFile, records, [&](const RecordFile& file) {
    const WsStoryText& text = as_text(file.record());
    story.last_text.line = line_of(file);
    story.last_text.key = key_of(file.record(), 4);
    // last is overwritten at every record, so after the pass it holds the file's last record.
    move_record(last, file.record());
    int k = story.keys.find(story.last_text.key);
    // Only the first text record of a known key counts; keys without a page index record are
    // passed over.
    if (k == kNone || story.pages[idx(k)].text_line != 0) return;
    PageFacts& page = story.pages[idx(k)];
    page.text_line = line_of(file);
    page.text_lost = !ending_won(text.ws_story_text_body);
    page.text_other_case = !page.text_lost && holds_game_over_in_another_case(
                                                  text.ws_story_text_body);
  });
  if (story.last_text.line == 0) return;
  story.last_text.lost = !ending_won(last.ws_story_text_body);
  story.last_text.other_case =
      !story.last_text.lost &&
      holds_game_over_in_another_case(last.ws_story_text_body);
}

// Where a choice record's destination leads: a slot's mark, or a page's id.
std::int32_t slot_target(const StoryModel& story, const char (&dest)[3]) {
  switch (destination_of(dest)) {
    case Destination::kEmptySlot: return kSlotEmpty;
    case Destination::kEnding: return kSlotEnding;
    case Destination::kPage: break;
  }
  int id = story.ids.find(key_of(dest, 3));
  return id == kNone ? kSlotMissing : id;
}

// The choice scan reads the whole file: the last record for a slot wins.
void read_choices(StoryModel& story, RecordFile& records) {
  read_all(story, kChoiceFile, records, [&](const RecordFile& file) {
    const char* r = file.record();
    int k = story.keys.find(key_of(r, 4));
    if (k == kNone) return;
    PageFacts& page = story.pages[idx(k)];
    const WsStoryChoice& choice = as_choice(r);
    int n = choice_slot(choice);
    // A slot number of 0 marks a record numbered outside 1-4; only the first such line is kept.
    // Records with good slots overwrite earlier ones for the same slot.
    if (n == 0) {
      if (page.bad_line == 0) page.bad_line = line_of(file);
      return;
    }
    page.slot_line[n - 1] = line_of(file);
    page.slot_to[n - 1] =
        slot_target(story, choice.ws_story_choice_destination);
  });
}

StoryModel read_story_once(std::string_view dir, FileSystem& fs) {
  StoryModel story;
  story.folder = std::make_shared<StoryFolder>(std::string(dir));
  story.folder->follow();
  StoryFiles files(dir, fs);
  RecordFile* all[kFileCount] = {
      &files.fd_story_start_file, &files.fd_story_file,
      &files.fd_story_text_file, &files.fd_story_choice_file};
  for (int f = 0; f < kFileCount; ++f) {
    story.paths[f] = all[f]->path();
    story.record_lengths[f] = all[f]->record_length();
  }
  // The order matters: texts and choices look their keys up in story.keys, and slot_target looks
  // destinations up in story.ids, which read_pages fills.
  read_starts(story, files.fd_story_start_file);
  read_pages(story, files.fd_story_file);
  read_texts(story, files.fd_story_text_file);
  read_choices(story, files.fd_story_choice_file);
  return story;
}

}  // namespace

StoryModel read_story(std::string_view dir, FileSystem& fs) {
  constexpr int kTries = 3;
  for (int tried = 1;; ++tried) {
    StoryModel story = read_story_once(dir, fs);
    // A file gone from the folder held while another stands at the path:
    // a build replaced the story while it was read.
    bool replaced = false;
    // Only a missing file in a replaced folder causes another read; any other failure is returned
    // at once.
    for (int f = 0; f < kFileCount; ++f)
      replaced |= story.failures[f].code() == StatusCode::kNotFound;
    replaced = replaced && story.folder->replaced();
    if (!replaced) return story;
    if (tried == kTries) {
      // After the third read, each file still not found gets kUnavailable with a reason saying the
      // story kept changing.
      for (int f = 0; f < kFileCount; ++f)
        if (story.failures[f].code() == StatusCode::kNotFound)
          story.failures[f] = Status::error(
              StatusCode::kUnavailable, story.paths[f],
              "cannot read one build of the story: it was built again " +
                  std::to_string(kTries) +
                  " times while it was read; run kep-check again");
      return story;
    }
  }
}

}  // namespace kep::check
