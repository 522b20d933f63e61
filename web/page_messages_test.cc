// The size in the page's "r" message: clamped to the bounds the game can
// draw in, and nothing else taken for one.
#include "page_messages.h"

#include <gtest/gtest.h>

namespace kep::web {
namespace {

TEST(PageMessages, SizeIsTwoNumbersClampedToTheBounds) {
  const struct {
    const char* text;
    bool taken;
    int cols, rows;
  } cases[] = {
      {"80 24", true, 80, 24},
      {"1 1", true, kMinCols, kMinRows},
      {"99999 99999", true, kMaxCols, kMaxRows},
      {"00080 00024", true, 80, 24},
      {"123456 24", false, 0, 0},  // six digits: no number the page sends
      {"80x24", false, 0, 0},
      {"80  24", false, 0, 0},
      {" 80 24", false, 0, 0},
      {"80 24 ", false, 0, 0},
      {"80 ", false, 0, 0},
      {"-80 24", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    int cols = -1, rows = -1;
    EXPECT_EQ(parse_size(c.text, cols, rows), c.taken) << c.text;
    EXPECT_EQ(cols, c.taken ? c.cols : -1) << c.text;
    EXPECT_EQ(rows, c.taken ? c.rows : -1) << c.text;
  }
}

}  // namespace
}  // namespace kep::web
