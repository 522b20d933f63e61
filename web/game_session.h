// One player of kep-web: a WebSocket and, after its first message, one
// game (see lobby.h for who owns the games). Messages from the page: "r"
// and the size as "COLS ROWS" (the first starts the game, later ones
// resize its pty), "t" and a token before the size (the game the page had,
// if it is kept for it), "k" and keys. The game's output goes back as
// binary messages, its token once as the one text message. The socket ends
// with a close code that says why (server.h).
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
