// A story as its author wrote it, after parsing: episodes, their pages, each
// page's text (paragraphs of words) and choices, every part with the place
// in the source it came from. kep-story(5) describes the language.
#ifndef KEP_TOOLS_KEP_BUILD_STORY_SOURCE_H_
#define KEP_TOOLS_KEP_BUILD_STORY_SOURCE_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "build_diagnostics.h"

namespace kep::build {

/// A run of text that starts a screen row of its own: a paragraph, or a
/// line of it that begins with "|". `indent` spaces start each of its rows.
///
/// Its words are the characters between spaces; a "~" inside one is a space
/// that the layout never breaks a row at. They are kept one after another in
/// one string, each with the place it was written: 8 bytes a word besides
/// its characters, so that a page of one-letter words costs a few bytes per
/// byte of source. A part holds at most kMostKeptText characters after its
/// first word, so its words span fewer than 2,048 lines.
struct TextPart {
  bool bar = false;  // a "|" line: the lines after it start a row anew
  int indent = 0;
  Location where;  // its first line

  std::size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }  // an empty row
  std::string_view word(std::size_t i) const {
    return std::string_view(chars_).substr(words_[i].start,
                                           end(i) - words_[i].start);
  }
  Location where_of(std::size_t i) const {
    return {where.file, where.line + static_cast<int>(words_[i].line),
            static_cast<int>(words_[i].column)};
  }
  void add(std::string_view text, Location at) {
    // A column past the field's reach (a word after two million spaces) is
    // given as the last it holds.
    words_.push_back(
        {static_cast<std::uint32_t>(chars_.size()),
         static_cast<std::uint32_t>(at.line - where.line) & kLines,
         static_cast<std::uint32_t>(std::min(at.column, kColumns)) &
             kColumnBits});
    chars_ += text;
  }
  /// Gives back the room kept for words to come, once the part is read.
  void shrink_to_fit() {
    chars_.shrink_to_fit();
    words_.shrink_to_fit();
  }
  /// Takes word `i` out, or its last characters so that `keep` are left.
  void shorten(std::size_t i, std::size_t keep) {
    std::size_t cut = end(i) - words_[i].start - keep;
    chars_.erase(words_[i].start + keep, cut);
    if (keep == 0) words_.erase(words_.begin() + static_cast<long>(i));
    for (std::size_t w = keep == 0 ? i : i + 1; w < words_.size(); ++w)
      words_[w].start -= static_cast<std::uint32_t>(cut);
  }

 private:
  static constexpr std::uint32_t kLines = (1u << 11) - 1;
  static constexpr int kColumns = (1 << 21) - 1;
  static constexpr std::uint32_t kColumnBits = kColumns;
  struct At {
    std::uint32_t start;        // in chars_
    std::uint32_t line : 11;    // lines after where.line
    std::uint32_t column : 21;  // 1-based
  };
  std::size_t end(std::size_t i) const {
    return i + 1 < words_.size() ? words_[i + 1].start : chars_.size();
  }
  std::string chars_;
  std::vector<At> words_;
};

/// Paragraphs are separated by an empty screen row.
struct Paragraph {
  std::vector<TextPart> parts;
};

enum class Ending { kNone, kWon, kLost };

struct ChoiceSource {
  std::string destination;  // a page name, a three-digit id, or "end"
  Location destination_at;
  std::string text;  // as written, "~" included
  Location text_at;
};

struct PageSource {
  std::string name;      // empty when the page has only an id
  std::string fixed_id;  // the id the author gave, or empty
  Location where;        // the "page" line
  Location id_at;        // the fixed id, when given
  Ending ending = Ending::kNone;
  Location ending_at;
  std::vector<Paragraph> paragraphs;
  std::vector<ChoiceSource> choices;
  // Its page line had an error: what depends on the line (the mark) is not
  // judged again.
  bool refused = false;
  bool text_after_choices = false;  // reported once

  std::string id;  // the id the page gets: fixed or assigned

  // Text is kept up to kMostKeptText characters, a row of its own counted
  // as a whole row: far more than a page shows, so that what is said about
  // a page too long stays exact for any page near the limit, and a source
  // of any shape is held in bounded memory. Past it, the characters of the
  // words (with the spaces between them on a line) are counted from where
  // they begin.
  std::size_t kept_text = 0;
  std::size_t text_not_kept = 0;

  int choices_written = 0;   // all of them, those past the fourth too
  std::size_t too_many = 0;  // the finding about those past the fourth

  /// How messages name the page: "crate" or 104.
  std::string label() const {
    return name.empty() ? fixed_id : "\"" + name + "\"";
  }
};

struct EpisodeSource {
  int digit = 0;  // 1-4
  std::string title;
  Location where;     // the "episode" line
  std::string start;  // a page name or id; empty: the first page
  Location start_at;
  std::vector<PageSource> pages;
  /// Pages past the most a story can hold are checked as they are read but
  /// not kept: the hashes of their names and ids (page_key()), so that a
  /// choice leading to one is no error of its own.
  std::vector<std::uint64_t> dropped;
  Location first_dropped;  // the first such page's line
};

/// The widest row of a page's text, and the characters of text a page
/// keeps: 40 such rows, three times the page's 13.
inline constexpr std::size_t kRowCharacters = 80;
inline constexpr std::size_t kMostKeptText = 40 * kRowCharacters;

/// The most pages a story holds: the game has ids 001 to 997.
inline constexpr std::size_t kMostPages = 997;

/// A page's name or id as EpisodeSource::dropped holds it.
inline std::uint64_t page_key(std::string_view name_or_id) {
  return std::hash<std::string_view>()(name_or_id);
}

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_STORY_SOURCE_H_
