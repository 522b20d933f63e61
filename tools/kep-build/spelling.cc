/*
 * Case-insensitive "did you mean" matching. edit_distance counts single-letter edits and swaps of
 * neighbours, and closest_name scores each candidate by case-only match, edit count or prefix.
 */
#include "spelling.h"

#include <algorithm>
#include <cctype>

namespace kep::build {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table: two back, one back, this one. Names are short:
  // their rows fit on the stack, a longer word's go on the heap.
  constexpr std::size_t kShort = 64;
  std::size_t short_rows[3][kShort];
  std::vector<std::size_t> long_rows;
  std::size_t* rows[3];
  // With b.size() below 64, all b.size() + 1 cells of a row fit in the stack arrays.
  if (b.size() < kShort) {
    for (int r = 0; r < 3; ++r) rows[r] = short_rows[r];
  } else {
    long_rows.resize(3 * (b.size() + 1));
    for (std::size_t r = 0; r < 3; ++r)
      rows[r] = long_rows.data() + r * (b.size() + 1);
  }
  std::size_t* before = rows[0];
  std::size_t* last = rows[1];
  std::size_t* row = rows[2];
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three options are deleting from a, inserting from b, or changing one letter, which
      // costs nothing when the letters are equal.
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + changed});
      // A swap of two neighbours reads the row from two steps back. For example, "mosue" to
      // "mouse" costs 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // The three rows are rotated instead of copied. After the loop `last` holds the final row.
    // When a is empty, that row is still 0..b.size(), so the result is b.size().
    std::size_t* oldest = before;
    before = last;
    last = row;
    row = oldest;
  }
  return last[b.size()];
}

std::string closest_name(std::string_view wanted,
                         const std::vector<std::string>& candidates) {
  const std::string w = lower(wanted);
  // The edits allowed depend on length: 8 letters or more allow 2, 3 to 7 letters allow 1, and
  // shorter words allow none.
  const std::size_t allowed = w.size() >= 8 ? 2 : w.size() >= 3 ? 1 : 0;
  std::string best;
  // Scores: 0 the same but for case, 1-2 edits, 3 the start of a name.
  std::size_t best_score = 4;
  for (const std::string& candidate : candidates) {
    const std::string c = lower(candidate);
    std::size_t score = 4;
    // The difference in length is a lower bound on the edit count, so edit_distance runs only when
    // the result could still fall within the allowance.
    const std::size_t apart =
        c.size() > w.size() ? c.size() - w.size() : w.size() - c.size();
    if (c == w) {
      score = 0;
    } else if (std::size_t d = apart <= allowed ? edit_distance(w, c) : apart;
               d <= allowed) {
      score = d;
    } else if (w.size() >= 2 && c.size() > w.size() &&
               c.compare(0, w.size(), w) == 0 &&
               (w.size() >= 3 || 2 * w.size() >= c.size())) {
      score = 3;
    }
    // The comparison is strict, so among equal scores the first candidate wins. For example,
    // "boss" against "boss-call" scores 3 as a prefix.
    if (score < best_score) {
      best = candidate;
      best_score = score;
    }
  }
  return best;
}

}  // namespace kep::build
