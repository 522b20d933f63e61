// The rules of play kep-check applies to records, each as the game applies
// it: which slot a choice record fills, what a destination means, when an
// ending is lost, and where the page text wraps on the story page.
#ifndef KEP_TOOLS_KEP_CHECK_PLAY_RULES_H_
#define KEP_TOOLS_KEP_CHECK_PLAY_RULES_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kep::check {

/// The page text of a text record, columns 5-1004.
inline constexpr std::size_t kTextBodyLength = 1000;
/// The text of a choice record, columns 9-263.
inline constexpr std::size_t kChoiceTextLength = 255;

/// Where the page text wraps on the story page: it starts in screen column
/// 19, so its first row holds 62 characters and every following row 80.
inline constexpr int kFirstTextRow = 62;
inline constexpr int kScreenWidth = 80;
/// A choice starts in screen column 4: 77 characters fit on its first row.
inline constexpr int kChoiceRow = 77;

/// The slot a choice number fills, 1-4, or 0 when the number is not one of
/// the digits 1-4 (the game stops when it shows the page).
inline int slot_number(char number) {
  return number >= '1' && number <= '4' ? number - '0' : 0;
}

/// Destination 998: the slot cannot be taken.
inline bool is_empty_slot(const char* destination) {
  return std::memcmp(destination, "998", 3) == 0;
}

/// Destination 999: the choice ends the episode.
inline bool is_ending(const char* destination) {
  return std::memcmp(destination, "999", 3) == 0;
}

/// Occurrences of "GAME OVER" in a page text, as the ending test counts
/// them: left to right, going on behind each match.
inline int game_over_count(const char* body) {
  std::string_view text(body, kTextBodyLength);
  int count = 0;
  for (std::size_t at = text.find("GAME OVER"); at != std::string_view::npos;
       at = text.find("GAME OVER", at + 9))
    ++count;
  return count;
}

/// An ending chosen on a page showing `body` is lost.
inline bool ending_is_lost(const char* body) {
  return game_over_count(body) > 0;
}

/// "game over" in any mix of cases other than "GAME OVER", one space apart:
/// a lost ending the author may have meant, which the game counts as won.
inline bool holds_game_over_in_another_case(const char* body) {
  static constexpr char kWords[] = "game over";
  for (std::size_t at = 0; at + 9 <= kTextBodyLength; ++at) {
    std::size_t i = 0;
    for (; i < 9; ++i) {
      char c = body[at + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kWords[i]) break;
    }
    if (i == 9 && std::memcmp(body + at, "GAME OVER", 9) != 0) return true;
  }
  return false;
}

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_PLAY_RULES_H_
