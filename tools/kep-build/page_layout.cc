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

// The rows of `page`'s text, filled word by word. Reports a word too long
// for its row and an indent that leaves no room to `out`, when given; after
// an indent with no room the rows stop there (false).
bool fill_rows(const PageSource& page, const PageGeometry& geometry,
               Diagnostics* out, std::vector<Row>& rows) {
  const std::vector<int>& widths = geometry.text_rows;
  const int widest = *std::max_element(widths.begin(), widths.end());
  // The characters row `index` may hold: all but the last, which would join
  // the first of the next row, unless it is the page's last row. Rows past
  // the page are counted as the widest row, to say how far over it goes.
  auto room = [&](std::size_t index) {
    if (index + 1 == widths.size()) return widths[index];
    return (index < widths.size() ? widths[index] : widest) - 1;
  };
  for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
    if (p > 0) rows.push_back({"", {}});
    for (const TextPart& part : page.paragraphs[p].parts) {
      if (part.empty()) {
        rows.push_back({"", {}});
        continue;
      }
      std::size_t next = 0;
      while (next < part.size()) {
        int width = room(rows.size()) - part.indent;
        const std::size_t first = next;
        if (width < 1) {
          if (out)
            out->error(part.where, "an indent of " +
                                       std::to_string(part.indent) +
                                       " spaces leaves no room on the row");
          return false;
        }
        std::string line(part.word(first));
        if (out && static_cast<int>(line.size()) > width) {
          out->error(
              part.where_of(first),
              "the word \"" + tools::word_start(spaced(part.word(first))) +
                  "\" is " +
                  counted(static_cast<int>(line.size()), "character") +
                  " long, " +
                  std::to_string(static_cast<int>(line.size()) - width) +
                  " more than this row holds (" + std::to_string(width) + ")");
        }
        ++next;
        while (next < part.size() &&
               static_cast<int>(line.size() + 1 + part.word(next).size()) <=
                   width) {
          line += ' ';
          line += part.word(next);
          ++next;
        }
        rows.push_back(
            {std::string(tools::idx(part.indent), ' ') + spaced(line),
             part.where_of(first)});
      }
    }
  }
  return true;
}

// A page whose text runs past its last row: the fewest characters that,
// cut from the text just before the first row past the page (the words
// there shortened or dropped, a dropped word with its space), let the rest
// fit; 0 when no such cut will do. Worked out only for a page a few rows
// over, where a cut of a few characters is advice worth giving.
int characters_to_cut(const PageSource& page, const PageGeometry& geometry,
                      const std::vector<Row>& rows) {
  const std::size_t rows_on_page = geometry.text_rows.size();
  if (rows.size() > 2 * rows_on_page) return 0;
  Location first_over{};
  for (std::size_t r = rows_on_page; r < rows.size() && first_over.file < 0;
       ++r)
    first_over = rows[r].first_word;
  auto on_page = [&](Location w) {
    return first_over.file < 0 || w.line < first_over.line ||
           (w.line == first_over.line && w.column < first_over.column);
  };
  // The words on the page's rows, the last first: (paragraph, part, word).
  struct At {
    std::size_t paragraph, part, word;
  };
  std::vector<At> cuttable;
  int most = 0;
  for (std::size_t p = 0; p < page.paragraphs.size(); ++p)
    for (std::size_t t = 0; t < page.paragraphs[p].parts.size(); ++t) {
      const TextPart& part = page.paragraphs[p].parts[t];
      for (std::size_t w = 0; w < part.size(); ++w)
        if (on_page(part.where_of(w))) {
          cuttable.push_back({p, t, w});
          most += static_cast<int>(part.word(w).size()) + 1;
        }
    }
  std::reverse(cuttable.begin(), cuttable.end());
  auto fits_after = [&](int cut) {
    PageSource shorter = page;
    int left = cut;
    // The last words first, so a word dropped moves none still to come.
    for (const At& at : cuttable) {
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
           fewer.size() <= rows_on_page;
  };
  // Filling rows word by word, shorter words never take more rows: the
  // fewest characters is found by halving.
  if (!fits_after(most)) return 0;
  int low = 0, high = most;  // low does not fit, high does
  while (high - low > 1) {
    int middle = (low + high) / 2;
    (fits_after(middle) ? high : low) = middle;
  }
  return high;
}

}  // namespace

std::string lay_out_text(const PageSource& page, const PageGeometry& geometry,
                         Diagnostics& out) {
  const std::vector<int>& widths = geometry.text_rows;
  const int rows_on_page = static_cast<int>(widths.size());
  std::vector<Row> rows;
  if (!fill_rows(page, geometry, &out, rows)) return {};

  if (static_cast<int>(rows.size()) > rows_on_page) {
    int over = static_cast<int>(rows.size()) - rows_on_page;
    Location where = page.where;
    bool found = false;
    int past = 0;  // characters on the rows past the page
    for (std::size_t r = tools::idx(rows_on_page); r < rows.size(); ++r) {
      if (!found && rows[r].first_word.file >= 0) {
        where = rows[r].first_word;
        found = true;
      }
      std::size_t lead = rows[r].text.find_first_not_of(' ');
      if (lead != std::string::npos)
        past += static_cast<int>(rows[r].text.size() - lead);
    }
    if (page.text_not_kept > 0) {
      // Only the start of so long a text is kept: the rest is counted.
      Diagnostics::note(
          out.error(page.where,
                    "the text of page " + page.label() +
                        " runs far past the page's " +
                        counted(rows_on_page, "screen row") +
                        ": cut the rows past the page (about " +
                        counted(static_cast<long>(past) +
                                    static_cast<long>(page.text_not_kept),
                                "character") +
                        ")"),
          where, "the first row past the page starts here");
      return {};
    }
    int cut = characters_to_cut(page, geometry, rows);
    std::string which = over == 1 ? "the row" : "the " + counted(over, "row");
    std::string advice = past == 0 ? "cut " + counted(over, "empty row")
                         : cut > 0 && cut < past
                             ? "cut " + counted(cut, "character") +
                                   " before the first row past the page, or " +
                                   which + " past it (" +
                                   counted(past, "character") + ")"
                             : "cut " + which + " past the page (" +
                                   counted(past, "character") + ")";
    Diagnostics::note(
        out.error(page.where,
                  "the text of page " + page.label() + " needs " +
                      counted(static_cast<int>(rows.size()), "screen row") +
                      ", " + tools::with_commas(over) +
                      " more than the page's " + std::to_string(rows_on_page) +
                      ": " + advice),
        where, "the first row past the page starts here");
  }

  std::string text;
  for (int r = 0; r < rows_on_page; ++r) {
    std::string row = r < static_cast<int>(rows.size())
                          ? rows[tools::idx(r)].text
                          : std::string();
    row.resize(tools::idx(widths[tools::idx(r)]), ' ');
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
