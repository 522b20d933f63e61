#include "page_layout.h"

#include <algorithm>

#include "common/text.h"

namespace kep::build {

namespace {

std::string spaced(std::string text) {
  std::replace(text.begin(), text.end(), '~', ' ');
  return text;
}

struct Row {
  std::string text;
  Location first_word;  // file -1 for an empty row
};

}  // namespace

std::string lay_out_text(const PageSource& page, const PageGeometry& geometry,
                         Diagnostics& out) {
  const std::vector<int>& widths = geometry.text_rows;
  const int rows_on_page = static_cast<int>(widths.size());
  const int widest = *std::max_element(widths.begin(), widths.end());
  std::vector<Row> rows;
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
      if (part.words.empty()) {
        rows.push_back({"", {}});
        continue;
      }
      std::size_t next = 0;
      while (next < part.words.size()) {
        int width = room(rows.size()) - part.indent;
        const Word& first = part.words[next];
        if (width < 1) {
          out.error(part.where, "an indent of " + std::to_string(part.indent) +
                                    " spaces leaves no room on the row");
          return {};
        }
        std::string line = first.text;
        if (static_cast<int>(line.size()) > width) {
          out.error(
              first.where,
              "the word \"" + tools::word_start(spaced(first.text)) + "\" is " +
                  counted(static_cast<int>(line.size()), "character") +
                  " long, " +
                  std::to_string(static_cast<int>(line.size()) - width) +
                  " more than this row holds (" + std::to_string(width) + ")");
        }
        ++next;
        while (next < part.words.size() &&
               static_cast<int>(line.size() + 1 +
                                part.words[next].text.size()) <= width) {
          line += ' ';
          line += part.words[next].text;
          ++next;
        }
        rows.push_back(
            {std::string(part.indent, ' ') + spaced(line), first.where});
      }
    }
  }

  if (static_cast<int>(rows.size()) > rows_on_page) {
    int over = static_cast<int>(rows.size()) - rows_on_page;
    Location where = page.where;
    for (std::size_t r = rows_on_page; r < rows.size(); ++r)
      if (rows[r].first_word.file >= 0) {
        where = rows[r].first_word;
        break;
      }
    Diagnostics::note(
        out.error(page.where,
                  "the text of page " + page.label() + " needs " +
                      counted(static_cast<int>(rows.size()), "screen row") +
                      ", " + std::to_string(over) + " more than the page's " +
                      std::to_string(rows_on_page) + ": cut " +
                      counted(over, "row") + " or about " +
                      std::to_string(over * widest) + " characters"),
        where, "the first row past the page starts here");
  }

  std::string text;
  for (int r = 0; r < rows_on_page; ++r) {
    std::string row =
        r < static_cast<int>(rows.size()) ? rows[r].text : std::string();
    row.resize(widths[r], ' ');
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
