// A game's token: what a page that lost its connection shows to have its
// game back within the resume grace (lobby.h keeps the game under it). 128
// random bits from the kernel, as 32 lower-case hex digits. It goes to the
// page only inside the WebSocket, never in a URL.
#ifndef KEP_WEB_GAME_TOKEN_H_
#define KEP_WEB_GAME_TOKEN_H_

#include <string>

namespace kep::web {

/// A new token, never before given out (as far as 128 random bits go).
std::string new_token();

}  // namespace kep::web

#endif  // KEP_WEB_GAME_TOKEN_H_
