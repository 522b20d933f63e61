#include "page_layout.h"

#include <algorithm>

#include "common/text.h"

namespace kep::build {

namespace {

std::string spaced(std::string_view words) {
  std::string text(words);
  std::replace(text.begin(), text.end(), '~', ' ');
  return text;
}

struct Row {
  std::string text;
  Location first_word;  // file -1 for an empty row
};

// The characters row `index` may hold: all but the last, which would join
// the first of the next row, unless it is the page's last row. Rows past
// the page are counted as the widest row, to say how far over it goes.
int room(const std::vector<int>& widths, std::size_t index) {
  if (index + 1 == widths.size()) return widths[index];
  if (index < widths.size()) return widths[index] - 1;
  return *std::max_element(widths.begin(), widths.end()) - 1;
}

// Word `w` of `part` is longer than its row, `width`, holds.
void report_long_word(const TextPart& part, std::size_t w, int width,
                      Diagnostics& out) {
  const int length = static_cast<int>(part.word(w).size());
  out.error(part.where_of(w),
            "the word \"" + tools::word_start(spaced(part.word(w))) + "\" is " +
                counted(length, "character") + " long, " +
                std::to_string(length - width) + " more than this row holds (" +
                std::to_string(width) + ")");
}

// The rows of one part of a paragraph, after `rows`, filled word by word;
// as fill_rows.
bool fill_part(const TextPart& part, const PageGeometry& geometry,
               Diagnostics* out, std::vector<Row>& rows) {
  std::size_t next = 0;
  while (next < part.size()) {
    const int width = room(geometry.text_rows, rows.size()) - part.indent;
    const std::size_t first = next;
    if (width < 1) {
      if (out)
        out->error(part.where, "an indent of " + std::to_string(part.indent) +
                                   " spaces leaves no room on the row");
      return false;
    }
    std::string line(part.word(first));
    if (out && static_cast<int>(line.size()) > width)
      report_long_word(part, first, width, *out);
    ++next;
    while (next < part.size() &&
           static_cast<int>(line.size() + 1 + part.word(next).size()) <=
               width) {
      line += ' ';
      line += part.word(next);
      ++next;
    }
    rows.push_back({std::string(tools::idx(part.indent), ' ') + spaced(line),
                    part.where_of(first)});
  }
  return true;
}

// The rows of `page`'s text, filled word by word. Reports a word too long
// for its row and an indent that leaves no room to `out`, when given; after
// an indent with no room the rows stop there (false).
bool fill_rows(const PageSource& page, const PageGeometry& geometry,
               Diagnostics* out, std::vector<Row>& rows) {
  for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
    if (p > 0) rows.push_back({"", {}});
    for (const TextPart& part : page.paragraphs[p].parts) {
      if (part.empty())
        rows.push_back({"", {}});
      else if (!fill_part(part, geometry, out, rows))
        return false;
    }
  }
  return true;
}

// A word of a page's text: (paragraph, part, word).
struct WordAt {
  std::size_t paragraph, part, word;
};

// The words of `page` on the page's rows, the last first; `most` is what
// they and a space each come to.
std::vector<WordAt> words_on_page(const PageSource& page,
                                  const PageGeometry& geometry,
                                  const std::vector<Row>& rows, int& most) {
  Location first_over{};
  for (std::size_t r = geometry.text_rows.size();
       r < rows.size() && first_over.file < 0; ++r)
    first_over = rows[r].first_word;
  auto on_page = [&](Location w) {
    return first_over.file < 0 || w.line < first_over.line ||
           (w.line == first_over.line && w.column < first_over.column);
  };
  std::vector<WordAt> words;
  most = 0;
  for (std::size_t p = 0; p < page.paragraphs.size(); ++p)
    for (std::size_t t = 0; t < page.paragraphs[p].parts.size(); ++t) {
      const TextPart& part = page.paragraphs[p].parts[t];
      for (std::size_t w = 0; w < part.size(); ++w)
        if (on_page(part.where_of(w))) {
          words.push_back({p, t, w});
          most += static_cast<int>(part.word(w).size()) + 1;
        }
    }
  std::reverse(words.begin(), words.end());
  return words;
}

// Whether `page` fits its rows once `cut` characters are cut from the end
// of `words` (the last first), as characters_to_cut says.
bool fits_after(const PageSource& page, const PageGeometry& geometry,
                const std::vector<WordAt>& words, int cut) {
  PageSource shorter = page;
  int left = cut;
  // The last words first, so a word dropped moves none still to come.
  for (const WordAt& at : words) {
    if (left == 0) break;
    TextPart& part = shorter.paragraphs[at.paragraph].parts[at.part];
    int length = static_cast<int>(part.word(at.word).size());
    if (left >= length) {
      part.shorten(at.word, 0);
      left -= std::min(left, length + 1);
    } else {
      part.shorten(at.word, static_cast<std::size_t>(length - left));
      left = 0;
    }
  }
  std::vector<Row> fewer;
  return fill_rows(shorter, geometry, nullptr, fewer) &&
         fewer.size() <= geometry.text_rows.size();
}

// A page whose text runs past its last row: the fewest characters that,
// cut from the text just before the first row past the page (the words
// there shortened or dropped, a dropped word with its space), let the rest
// fit; 0 when no such cut will do. Worked out only for a page a few rows
// over, where a cut of a few characters is advice worth giving.
int characters_to_cut(const PageSource& page, const PageGeometry& geometry,
                      const std::vector<Row>& rows) {
  if (rows.size() > 2 * geometry.text_rows.size()) return 0;
  int most = 0;
  const std::vector<WordAt> words = words_on_page(page, geometry, rows, most);
  // Filling rows word by word, shorter words never take more rows: the
  // fewest characters is found by halving.
  if (!fits_after(page, geometry, words, most)) return 0;
  int low = 0, high = most;  // low does not fit, high does
  while (high - low > 1) {
    int middle = (low + high) / 2;
    (fits_after(page, geometry, words, middle) ? high : low) = middle;
  }
  return high;
}

// The rows of a text past the page: where the first word on them is (the
// page's line when none is), and the characters on them.
struct PastPage {
  Location where;
  int characters = 0;
};

PastPage past_page(const PageSource& page, const std::vector<Row>& rows,
                   std::size_t rows_on_page) {
  PastPage past{page.where, 0};
  bool found = false;
  for (std::size_t r = rows_on_page; r < rows.size(); ++r) {
    if (!found && rows[r].first_word.file >= 0) {
      past.where = rows[r].first_word;
      found = true;
    }
    std::size_t lead = rows[r].text.find_first_not_of(' ');
    if (lead != std::string::npos)
      past.characters += static_cast<int>(rows[r].text.size() - lead);
  }
  return past;
}

// What to cut from a text `over` rows too long, `past` characters past the
// page, when `cut` characters before them would do (0: none would).
std::string overflow_advice(int over, int past, int cut) {
  std::string which = over == 1 ? "the row" : "the " + counted(over, "row");
  if (past == 0) return "cut " + counted(over, "empty row");
  if (cut > 0 && cut < past)
    return "cut " + counted(cut, "character") +
           " before the first row past the page, or " + which + " past it (" +
           counted(past, "character") + ")";
  return "cut " + which + " past the page (" + counted(past, "character") + ")";
}

// Reports a text with more rows than the page has. False when the text is
// so long that only its start was kept: then it is not laid out at all.
bool report_overflow(const PageSource& page, const PageGeometry& geometry,
                     const std::vector<Row>& rows, Diagnostics& out) {
  const int rows_on_page = static_cast<int>(geometry.text_rows.size());
  const int over = static_cast<int>(rows.size()) - rows_on_page;
  const PastPage past = past_page(page, rows, tools::idx(rows_on_page));
  if (page.text_not_kept > 0) {
    // Only the start of so long a text is kept: the rest is counted.
    Diagnostics::note(
        out.error(page.where,
                  "the text of page " + page.label() +
                      " runs far past the page's " +
                      counted(rows_on_page, "screen row") +
                      ": cut the rows past the page (about " +
                      counted(static_cast<long>(past.characters) +
                                  static_cast<long>(page.text_not_kept),
                              "character") +
                      ")"),
        past.where, "the first row past the page starts here");
    return false;
  }
  const int cut = characters_to_cut(page, geometry, rows);
  Diagnostics::note(
      out.error(page.where,
                "the text of page " + page.label() + " needs " +
                    counted(static_cast<int>(rows.size()), "screen row") +
                    ", " + tools::with_commas(over) + " more than the page's " +
                    std::to_string(rows_on_page) + ": " +
                    overflow_advice(over, past.characters, cut)),
      past.where, "the first row past the page starts here");
  return true;
}

}  // namespace

std::string lay_out_text(const PageSource& page, const PageGeometry& geometry,
                         Diagnostics& out) {
  const std::vector<int>& widths = geometry.text_rows;
  std::vector<Row> rows;
  if (!fill_rows(page, geometry, &out, rows)) return {};
  if (rows.size() > widths.size() &&
      !report_overflow(page, geometry, rows, out))
    return {};
  std::string text;
  for (std::size_t r = 0; r < widths.size(); ++r) {
    std::string row = r < rows.size() ? rows[r].text : std::string();
    row.resize(tools::idx(widths[r]), ' ');
    text += row;
  }
  return text;
}

std::string lay_out_choice(const ChoiceSource& choice, int slot,
                           const PageGeometry& geometry, Diagnostics& out) {
  std::string text = std::to_string(slot) + ") " + spaced(choice.text);
  int length = static_cast<int>(text.size());
  if (length > geometry.choice_row)
    out.error(choice.text_at, "the choice is " + counted(length, "character") +
                                  " long with its \"" + std::to_string(slot) +
                                  ") \", " +
                                  std::to_string(length - geometry.choice_row) +
                                  " more than its row holds (" +
                                  std::to_string(geometry.choice_row) + ")");
  return text;
}

}  // namespace kep::build
