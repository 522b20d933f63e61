// One player of kep-web: a WebSocket (player_socket.h) and, after its
// first message, one game (see lobby.h for who owns the games). The page's
// messages (page_messages.h) give the terminal's size, which starts a game
// or resizes its pty; a token, for the game the page had if it is kept for
// it (game_token.h); and keys. The game's output goes back as binary
// messages (game_pump.h), its token once as the one text message. The
// socket ends with a close code that says why (close_codes.h); a page whose
// connection drops with its game running may have it back within the
// resume grace.
#ifndef KEP_WEB_GAME_SESSION_H_
#define KEP_WEB_GAME_SESSION_H_

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include "server.h"

namespace kep::web {

/// Opens a player's WebSocket over `socket`, whose upgrade `req` asked
/// for; `server` tracks it for its stop.
void open_player(
    boost::asio::ip::tcp::socket socket, Server& server, ConnectionCount count,
    boost::beast::http::request<boost::beast::http::empty_body> req);

}  // namespace kep::web

#endif  // KEP_WEB_GAME_SESSION_H_
