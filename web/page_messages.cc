// The page's messages. See page_messages.h.
#include "page_messages.h"

#include <algorithm>
#include <cstddef>

namespace kep::web {

bool parse_size(std::string_view text, int& cols, int& rows) {
  int c = 0, r = 0;
  std::size_t i = 0;
  auto digits = [&](int& out) {
    std::size_t start = i;
    // At most five digits are read per number, so "123456 24" stops after five and fails at the
    // missing space; five digits cannot overflow an int.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5)
      out = out * 10 + (text[i++] - '0');
    return i > start;
  };
  if (!digits(c) || i >= text.size() || text[i++] != ' ' || !digits(r) ||
      i != text.size())
    return false;
  // "1 1" becomes 20 columns by 8 rows.
  cols = std::clamp(c, kMinCols, kMaxCols);
  rows = std::clamp(r, kMinRows, kMaxRows);
  return true;
}

}  // namespace kep::web
