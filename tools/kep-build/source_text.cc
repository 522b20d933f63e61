#include "source_text.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"

namespace kep::build {

namespace {

// The letters of ASCII that a letter of the Latin alphabets with a mark on
// it is written with: "e" for "é"; nullptr for any other character.
const char* ascii_letters(char32_t code) {
  // U+00C0 to U+00FF, in order; "" where no letter stands.
  static const char* const kLatin1[64] = {
      "A", "A", "A", "A", "A",  "A",  "AE", "C", "E", "E", "E",  "E", "I",
      "I", "I", "I", "D", "N",  "O",  "O",  "O", "O", "O", "",   "O", "U",
      "U", "U", "U", "Y", "Th", "ss", "a",  "a", "a", "a", "a",  "a", "ae",
      "c", "e", "e", "e", "e",  "i",  "i",  "i", "i", "d", "n",  "o", "o",
      "o", "o", "o", "",  "o",  "u",  "u",  "u", "u", "y", "th", "y"};
  if (code >= 0xC0 && code <= 0xFF) {
    const char* letters = kLatin1[code - 0xC0];
    return *letters ? letters : nullptr;
  }
  if (code == 0x152) return "OE";
  if (code == 0x153) return "oe";
  return nullptr;
}

using tools::code_point;

// Characters that fold to ASCII, and how each kind is named in its note.
struct Fold {
  char32_t code;
  const char* ascii;
  int kind;
};
constexpr const char* kKindNames[] = {"typographic quote", "dash", "ellipsis",
                                      "no-break space"};
constexpr Fold kFolds[] = {
    {0x2018, "'", 0},  {0x2019, "'", 0},   {0x201A, "'", 0},  {0x201B, "'", 0},
    {0x2032, "'", 0},  {0x201C, "\"", 0},  {0x201D, "\"", 0}, {0x201E, "\"", 0},
    {0x201F, "\"", 0}, {0x2033, "\"", 0},  {0x2013, "-", 1},  {0x2212, "-", 1},
    {0x2014, "--", 1}, {0x2026, "...", 2}, {0x00A0, "~", 3},
};
constexpr int kKinds = 4;
// After this many bad characters in one file the rest are not reported.
constexpr int kMaxCharacterErrors = 20;

const Fold* fold_of(char32_t code) {
  for (const Fold& f : kFolds)
    if (f.code == code) return &f;
  return nullptr;
}

std::string hex_byte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

}  // namespace

SourceLine SourceText::line(std::size_t i) const {
  const Line& l = lines_[i];
  std::size_t end = i + 1 < lines_.size() ? lines_[i + 1].start : text_.size();
  SourceLine line;
  line.number = l.number;
  line.tab_indent = l.tab_indent;
  line.text = std::string_view(text_).substr(l.start, end - l.start);
  auto wide = std::lower_bound(
      wide_.begin(), wide_.end(), i,
      [](const Columns& c, std::size_t index) { return c.line < index; });
  if (wide != wide_.end() && wide->line == i)
    line.columns = columns_.data() + wide->start;
  return line;
}

// Reads one source: line by line, and each line character by character,
// into the SourceText it builds.
class SourceReader {
 public:
  SourceReader(int file, Diagnostics& out) : out_(out) { source_.file = file; }

  SourceText read(std::string_view bytes) {
    // Room for every line at once: one count is cheaper than the copies of
    // a vector that grows.
    source_.lines_.reserve(
        static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) +
        1);
    // A byte order mark, which some editors write at the start of a UTF-8
    // file, is no part of the story.
    std::size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (at < bytes.size()) {
      std::size_t end = bytes.find('\n', at);
      if (end == std::string_view::npos) end = bytes.size();
      std::string_view raw = bytes.substr(at, end - at);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      read_line(raw);
      at = end + 1;
    }
    report_folds();
    return std::move(source_);
  }

 private:
  struct Seen {
    Location first;
    std::string example;
    int count = 0;
  };

  // The line is added to the end of the text as it is read, and its
  // columns beside it; a blank line or one of equal columns and characters
  // gives them back.
  void read_line(std::string_view raw) {
    start_ = source_.text_.size();
    first_column_ = source_.columns_.size();
    tab_indent_ = false;
    ++number_;
    column_ = 1;
    plain_ = true;
    indenting_ = true;
    for (std::size_t i = 0; i < raw.size(); ++column_) i = read_char(raw, i);
    end_line();
  }

  // Reads the character at `i`; returns where the next one starts.
  std::size_t read_char(std::string_view raw, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    Location here{source_.file, number_, column_};
    // Only spaces, tabs and byte order marks before this character.
    const bool at_start = indenting_;
    if (c != ' ' && c != '\t' && raw.substr(i, 3) != "\xEF\xBB\xBF")
      indenting_ = false;
    if (c >= ' ' && c <= '~') {
      put(std::string_view(raw.data() + i, 1));
    } else if (c < 0x80) {
      read_control(c, here, at_start);
    } else {
      char32_t code = 0;
      int length = tools::decode_utf8(raw, i, code);
      if (length > 0)
        return read_non_ascii(raw, i, code, length, here, at_start);
      report(here, "byte " + hex_byte(c) +
                       " is not UTF-8: save the file as UTF-8 or "
                       "ASCII");
      put("?");
    }
    return i + 1;
  }

  void read_control(unsigned char c, Location here, bool at_start) {
    // A tab before the first word indents; after it, it parts words.
    report(here, c != '\t' ? "control character " + hex_byte(c) +
                                 " is not printable ASCII"
                 : at_start ? "tab character: indent with spaces"
                            : "tab character: put a space between words");
    // A tab in the indentation indents, so that the line still reads as
    // what it says; the error names it.
    tab_indent_ |= c == '\t' && at_start;
    put(c == '\t' && at_start ? " " : "?");
  }

  std::size_t read_non_ascii(std::string_view raw, std::size_t i, char32_t code,
                             int length, Location here, bool at_start) {
    // A choice's arrow typed as an arrow sign, or by a word processor from
    // "->" (an em dash and ">"): read as "->", the one error saying what to
    // write.
    std::size_t arrow_length =
        code == 0x2192 ? tools::idx(length)
        : code == 0x2014 && raw.substr(i + tools::idx(length), 1) == ">"
            ? tools::idx(length) + 1
            : 0;
    if (at_start && arrow_length > 0) {
      report(here, "\"" + std::string(raw.substr(i, arrow_length)) +
                       "\" is not a choice's arrow: write \"->\"");
      put("->");
      // The loop counts one column; the arrow's second is counted here.
      if (arrow_length > static_cast<std::size_t>(length)) ++column_;
      return i + arrow_length;
    }
    read_character(raw.substr(i, tools::idx(length)), code, here);
    return i + tools::idx(length);
  }

  // A character outside ASCII, `bytes` its UTF-8.
  void read_character(std::string_view bytes, char32_t code, Location here) {
    const char* plain_letters = ascii_letters(code);
    if (code == 0xFEFF) {
      // A byte order mark inside the file: two files joined, as by cat.
      // The line reads as it would at the start of a file.
      out_.warning(here,
                   "a byte order mark inside the file (were two files "
                   "joined?): passed over");
    } else if (plain_letters != nullptr) {
      report(here, "character " + code_point(code) + " \"" +
                       std::string(bytes) +
                       "\" is not printable ASCII, which is all the "
                       "game shows: write \"" +
                       plain_letters + "\"");
      put(plain_letters);
    } else if (const Fold* f = fold_of(code)) {
      Seen& seen = folds_[f->kind];
      if (seen.count++ == 0) {
        seen.first = here;
        seen.example = std::string(bytes) + " as " + f->ascii;
      }
      put(f->ascii);
    } else {
      // The character itself only when it shows as itself; a mark that
      // joins, hides or turns text around is named by its code point alone.
      std::string shown =
          tools::shows_as_itself(code) ? " \"" + std::string(bytes) + "\"" : "";
      report(here, "character " + code_point(code) + shown +
                       " is not printable ASCII, which is all the "
                       "game shows");
      put("?");
    }
  }

  void put(std::string_view ascii) {
    for (char a : ascii) {
      if (plain_ &&
          column_ != static_cast<int>(source_.text_.size() - start_) + 1)
        keep_columns();
      source_.text_ += a;
      if (!plain_) source_.columns_.push_back(column_);
    }
  }

  // Columns are kept only for a line where a character is not one column.
  void keep_columns() {
    plain_ = false;
    for (std::size_t i = start_; i < source_.text_.size(); ++i)
      source_.columns_.push_back(static_cast<int>(i - start_) + 1);
  }

  void end_line() {
    std::string_view text = std::string_view(source_.text_).substr(start_);
    if (plain_ && column_ != static_cast<int>(text.size()) + 1) keep_columns();
    if (text.find_first_not_of(' ') == std::string_view::npos) {
      source_.text_.resize(start_);
      source_.columns_.resize(first_column_);
      return;
    }
    if (!plain_) {
      source_.columns_.push_back(column_);
      source_.wide_.push_back(
          {static_cast<std::uint32_t>(source_.lines_.size()),
           static_cast<std::uint32_t>(first_column_)});
    }
    source_.lines_.push_back(
        {number_, static_cast<std::uint32_t>(start_) & SourceText::kStartBits,
         tab_indent_});
  }

  void report(Location where, std::string message) {
    if (++bad_ <= kMaxCharacterErrors) {
      out_.error(where, std::move(message));
    } else if (bad_ == kMaxCharacterErrors + 1) {
      out_.error(where,
                 "too many characters outside printable ASCII; the rest of "
                 "this file reads them as \"?\" without a word");
    }
  }

  void report_folds() {
    for (int kind = 0; kind < kKinds; ++kind) {
      const Seen& seen = folds_[kind];
      if (seen.count == 0) continue;
      std::string more = seen.count > 1
                             ? " (and " + std::to_string(seen.count - 1) +
                                   " more in this file)"
                             : "";
      out_.remark(seen.first, std::string(kKindNames[kind]) +
                                  " read as ASCII: " + seen.example + more);
    }
  }

  Diagnostics& out_;
  SourceText source_;
  Seen folds_[kKinds];
  int bad_ = 0;  // characters reported
  // The line being read.
  int number_ = 0;
  std::size_t start_ = 0;         // in the text
  std::size_t first_column_ = 0;  // in the columns
  int column_ = 1;
  bool plain_ = true;      // each character one column so far
  bool indenting_ = true;  // only spaces and tabs so far
  bool tab_indent_ = false;
};

SourceText read_source(int file, std::string_view bytes, Diagnostics& out) {
  return SourceReader(file, out).read(bytes);
}

}  // namespace kep::build
