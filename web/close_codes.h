// How a player's WebSocket ends: the close frame's code, which the page acts
// on (a game that ended shows its status, a full server asks the player to
// come back later, a game in use is tried again), and its words, which say
// the same for a person reading the traffic. Every close kep-web sends is
// one of these.
#ifndef KEP_WEB_CLOSE_CODES_H_
#define KEP_WEB_CLOSE_CODES_H_

#include <boost/beast/websocket/rfc6455.hpp>

namespace kep::web {

// The codes of kep-web's own (4000-4999) and the protocol's it uses.
inline constexpr int kGameEndedCode = 4000;   // + the game's status, 0-255
inline constexpr int kIdleCode = 4300;        // no key for the idle time
inline constexpr int kServerFullCode = 1013;  // "try again later"
inline constexpr int kRestartingCode = 1012;  // the server is stopping
inline constexpr int kInUseCode = 4409;    // the token's game has a connection
inline constexpr int kPolicyCode = 1008;   // a message the page never sends
inline constexpr int kNotTextCode = 1003;  // a binary message
inline constexpr int kServerErrorCode = 1011;  // no game could be started

/// A close frame: its code and its words.
struct Close {
  int code;
  const char* words;
};

// The page broke the protocol.
inline constexpr Close kNoSize{kPolicyCode, "no size"};
inline constexpr Close kBadSize{kPolicyCode, "bad size"};
inline constexpr Close kNotText{kNotTextCode, "text messages only"};
inline constexpr Close kTooMany{kPolicyCode, "too many messages"};
inline constexpr Close kEmptyMessage{kPolicyCode, "empty message"};
inline constexpr Close kUnknownMessage{kPolicyCode, "unknown message"};
inline constexpr Close kGameRunning{kPolicyCode, "a game is running"};
// The server's answer.
inline constexpr Close kGameInUse{kInUseCode, "game in use"};
inline constexpr Close kServerFull{kServerFullCode, "server is full"};
inline constexpr Close kRestarting{kRestartingCode, "server restarting"};
inline constexpr Close kCannotStart{kServerErrorCode, "cannot start the game"};
inline constexpr Close kIdle{kIdleCode, "idle"};

/// The close frame for `close`.
boost::beast::websocket::close_reason close_reason(const Close& close);
/// The close frame for a game that ended with `status` (0-255): code
/// kGameEndedCode + status, words "status N".
boost::beast::websocket::close_reason game_ended(int status);

}  // namespace kep::web

#endif  // KEP_WEB_CLOSE_CODES_H_
