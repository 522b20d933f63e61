// A game's token. See game_token.h.
#include "game_token.h"

#include <sys/random.h>

namespace kep::web {

std::string new_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // A short or failed getrandom call adds what it got, if anything, and the loop asks for the
  // rest.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High nibble first: 0xa3 gives "a3".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace kep::web
