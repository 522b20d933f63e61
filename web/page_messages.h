// What the page sends over a player's WebSocket: text messages, each one
// letter and its text.
//
//   "r" COLS " " ROWS   the terminal's size; the first starts the game,
//                       later ones resize its pty
//   "t" TOKEN           before the size: the game the page had, if it is
//                       kept for it
//   "k" KEYS            keys for the game, as the terminal sends them
//
// Anything else ends the visit (close_codes.h).
#ifndef KEP_WEB_PAGE_MESSAGES_H_
#define KEP_WEB_PAGE_MESSAGES_H_

#include <string_view>

namespace kep::web {

// A size outside these bounds is clamped to them.
inline constexpr int kMinCols = 20, kMaxCols = 400, kMinRows = 8,
                     kMaxRows = 200;

/// The size in the text of an "r" message, "COLS ROWS" (each one to five
/// digits), into `cols` and `rows`, clamped to the bounds. False, and both
/// untouched, for any other text.
bool parse_size(std::string_view text, int& cols, int& rows);

}  // namespace kep::web

#endif  // KEP_WEB_PAGE_MESSAGES_H_
