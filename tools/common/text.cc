/*
 * Byte-level helpers behind the tools' messages. printable() walks a string and keeps printable
 * ASCII as it is. Any other byte run goes to decode_utf8(), and the decoded character is kept only
 * when shows_as_itself() allows it. long_words_cut() and word_start() shorten what a message
 * quotes, and with_commas() and counted() write counts. No function keeps state.
 */
#include "text.h"

#include <cstdio>

namespace kep::tools {

bool all_digits(std::string_view chars) {
  // An empty run is not a number, so a blank field fails here.
  if (chars.empty()) return false;
  for (char c : chars)
    if (c < '0' || c > '9') return false;
  return true;
}

std::size_t find_game_over(std::string_view text, std::size_t from) {
  static constexpr std::string_view kWords = "game over";
  // The bound keeps at + i inside `text`, so a `from` past the end, or a text shorter than the
  // words, gives npos at once.
  for (std::size_t at = from; at + kWords.size() <= text.size(); ++at) {
    std::size_t i = 0;
    for (; i < kWords.size(); ++i) {
      char c = text[at + i];
      // Only ASCII capitals fold, so "GAME Over" matches but two spaces between the words do not.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kWords[i]) break;
    }
    if (i == kWords.size()) return at;
  }
  return std::string_view::npos;
}

// REQUIRES: at < bytes.size(), since bytes[at] is read before any check. `code` may hold a partial
// value when 0 is returned.
int decode_utf8(std::string_view bytes, std::size_t at, char32_t& code) {
  unsigned char c = static_cast<unsigned char>(bytes[at]);
  int length;
  char32_t min;
  // Lead bytes 0xC0 and 0xC1 are left out because every two-byte form they start is overlong.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, min = 0x80, code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, min = 0x800, code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, min = 0x10000, code = c & 0x07;
  } else {
    return 0;
  }
  if (at + idx(length) > bytes.size()) return 0;
  for (int i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(bytes[at + idx(i)]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // `min` rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800, so 0 is returned.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

bool shows_as_itself(char32_t code) {
  // Latin-1 letters and signs (no no-break space, no soft hyphen), Latin
  // Extended-A and -B.
  if (code >= 0xA1 && code <= 0x24F) return code != 0xAD;
  // Greek, without the combining iota and the unassigned places.
  if (code >= 0x386 && code <= 0x3FF)
    return code != 0x387 && code != 0x38B && code != 0x38D && code != 0x3A2;
  // Cyrillic, without its combining marks (U+0483-U+0489).
  if (code >= 0x400 && code <= 0x52F) return code < 0x483 || code > 0x489;
  // Dashes, quotes, daggers, the bullet and the ellipsis; primes, angle
  // quotes and the signs after them. The block's spaces, zero-width
  // characters, line separators and bidi controls lie outside these runs.
  if (code >= 0x2010 && code <= 0x2027) return true;
  // Arrows, which an author may type for a choice's "->".
  if (code >= 0x2190 && code <= 0x21FF) return true;
  if (code >= 0x2030 && code <= 0x205E) return true;
  return code == 0x2212;
}

std::string code_point(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

std::string printable(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Control bytes (below space, and DEL) fall through and become '?'.
    if (c >= ' ' && c <= '~') {
      text += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t code = 0;
    int length = c >= 0x80 ? decode_utf8(bytes, i, code) : 0;
    if (length > 0 && shows_as_itself(code)) {
      text.append(bytes.substr(i, idx(length)));
      i += idx(length);
    } else {
      text += '?';
      // A valid character that must not show becomes one '?' for all its bytes. A byte that starts
      // no character becomes '?' alone, so each stray continuation byte after it gets its own '?'.
      i += length > 0 ? idx(length) : 1;
    }
  }
  return text;
}

std::string long_words_cut(std::string_view line) {
  // Example: a 250-byte path keeps bytes 0-99 and 150-249, which is 203 bytes with the "...". Runs
  // of spaces give empty words, so the spacing is kept.
  constexpr std::size_t kLongest = 200, kKept = 100;
  std::string text;
  text.reserve(line.size() < 4096 ? line.size() : 4096);
  for (std::size_t at = 0; at < line.size();) {
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(at, end - at);
    if (word.size() > kLongest) {
      text.append(word.substr(0, kKept));
      text += "...";
      text.append(word.substr(word.size() - kKept));
    } else {
      text.append(word);
    }
    if (end < line.size()) text += ' ';
    at = end + 1;
  }
  return text;
}

std::string word_start(std::string_view word, std::size_t limit) {
  if (word.size() <= limit) return std::string(word);
  // Cut before a character's continuation bytes, never inside one.
  std::size_t cut = limit;
  // `limit` counts bytes, and stepping back to a lead byte keeps characters whole. With limit 80
  // and a two-byte character at bytes 79-80, 79 bytes are kept before the "...".
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(word.substr(0, cut)) + "...";
}

std::string with_commas(long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: 1204 gives
    // "1,204", and 999 gets none.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string counted(long n, const char* what) {
  return with_commas(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace kep::tools
