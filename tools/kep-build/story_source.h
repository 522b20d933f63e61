// A story as its author wrote it, after parsing: episodes, their pages, each
// page's text (paragraphs of words) and choices, every part with the place
// in the source it came from. kep-story(5) describes the language.
#ifndef KEP_TOOLS_KEP_BUILD_STORY_SOURCE_H_
#define KEP_TOOLS_KEP_BUILD_STORY_SOURCE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "build_diagnostics.h"

namespace kep::build {

/// A word of page text: the characters between spaces. A "~" inside it is a
/// space that the layout never breaks a row at.
struct Word {
  std::string text;
  Location where;
};

/// A run of text that starts a screen row of its own: a paragraph, or a
/// line of it that begins with "|". `indent` spaces start each of its rows.
struct TextPart {
  bool bar = false;  // a "|" line: the lines after it start a row anew
  int indent = 0;
  std::vector<Word> words;  // none: an empty row
  Location where;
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

/// The most pages a story holds: the game has ids 001 to 997.
inline constexpr std::size_t kMostPages = 997;

/// A page's name or id as EpisodeSource::dropped holds it.
inline std::uint64_t page_key(std::string_view name_or_id) {
  return std::hash<std::string_view>()(name_or_id);
}

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_STORY_SOURCE_H_
