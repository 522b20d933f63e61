// kep-web's start, between its command line and serving, in the order it
// takes the steps; the first that fails stops the start, and its report is
// the one line kep-web prints before it exits with status 1.
//
//   configure()     the game, the page's files and the story, found beside
//                   kep-web (places.h); the address to listen on
//   open_server()   the page read into memory, the port open, root given
//                   up (a kep-web started as root goes on as nobody), then
//                   the story and the game checked as the user the games
//                   run as
#ifndef KEP_WEB_START_UP_H_
#define KEP_WEB_START_UP_H_

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/file_system.h"
#include "base/status.h"
#include "options.h"
#include "server.h"

namespace kep::web {

/// The server's configuration for `options`, into `config`, and the
/// address it listens on, into `address`. Fails with the places' reports
/// (kNotFound), or with kUsage for a --bind that is not a numeric address.
Status configure(const Options& options, ServerConfig& config,
                 boost::asio::ip::address& address);

/// Opens `server` on `at`: reads the page's files through `fs`, listens,
/// gives up root, and checks that the story's files can be read and the
/// game run. Fails at the first step that does, with its report; a page
/// file that cannot be read stops the start before the port is opened.
Status open_server(Server& server, const boost::asio::ip::tcp::endpoint& at,
                   FileSystem& fs = real_file_system());

}  // namespace kep::web

#endif  // KEP_WEB_START_UP_H_
