// One HTTP connection to kep-web: GET or HEAD of the page's own files,
// or the WebSocket upgrade at /play that makes it a player's (see
// game_session.h). A request's header must arrive whole within
// kRequestTime and fit in kHeaderLimit bytes; a Host that is not allowed
// is refused before anything else, and no request may carry a body.
#ifndef KEP_WEB_HTTP_SESSION_H_
#define KEP_WEB_HTTP_SESSION_H_

#include <boost/asio/ip/tcp.hpp>

#include "server.h"

namespace kep::web {

/// Serves `socket`, just accepted, for `server`, which tracks it for its
/// stop.
void serve_http(boost::asio::ip::tcp::socket socket, Server& server,
                ConnectionCount count);

}  // namespace kep::web

#endif  // KEP_WEB_HTTP_SESSION_H_
