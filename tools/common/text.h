// Text rules the story tools share: what counts as digits, where a page's
// text says "game over" in any case, which characters a message may show as
// themselves, and how counts are written.
#ifndef KEP_TOOLS_COMMON_TEXT_H_
#define KEP_TOOLS_COMMON_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kep::tools {

/// A count, or a position that is never negative (a state, a page, a line),
/// kept in an int as the records' numbers are, as the size or position of a
/// vector or string. REQUIRES: i >= 0.
inline std::size_t idx(int i) { return static_cast<std::size_t>(i); }

/// True when `chars` is not empty and every character is 0-9.
bool all_digits(std::string_view chars);

/// Where "game over" stands in `text` from `from` on, in any mix of cases
/// (one space between the words), or npos.
std::size_t find_game_over(std::string_view text, std::size_t from = 0);

/// Decodes one UTF-8 character at `at`: returns its length in bytes, or 0
/// when the bytes there are not UTF-8 (overlong forms and surrogates too).
int decode_utf8(std::string_view bytes, std::size_t at, char32_t& code);

/// Whether a character beyond ASCII shows on a terminal as itself, one cell
/// wide, without moving the cursor, changing the text's direction or
/// joining its neighbours: the letters and signs of the Latin, Greek and
/// Cyrillic blocks, and the visible punctuation of the General Punctuation
/// block (dashes, quotes, the ellipsis), the arrows and the minus sign.
/// Combining marks, fillers, joiners, bidi marks, spaces other than the
/// plain one, the soft hyphen and every right-to-left script are not.
bool shows_as_itself(char32_t code);

/// "U+00E9".
std::string code_point(char32_t code);

/// Bytes as a message may print them: printable ASCII and UTF-8 characters
/// that show as themselves stay; every other byte or character is "?". So
/// nothing printed from a file name, an argument or a record can move the
/// cursor, set a window title or write the clipboard.
std::string printable(std::string_view bytes);

/// The start of a long word as a message quotes it: at most `limit`
/// characters, then "..." when there were more.
std::string word_start(std::string_view word, std::size_t limit = 80);

/// A line as a message prints it, however long its words: a word (a run
/// without spaces, such as a path) longer than 200 bytes keeps its first
/// and last 100 with "..." between, so a file's name still shows.
std::string long_words_cut(std::string_view line);

/// "1,204": a count with its thousands marked.
std::string with_commas(long n);

/// "1 error", "1,204 pages".
std::string counted(long n, const char* what);

}  // namespace kep::tools

#endif  // KEP_TOOLS_COMMON_TEXT_H_
