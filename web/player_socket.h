// A player's WebSocket as kep-web keeps it: the handshake and the peer's
// silence bounded in time (kHandshakeTime, kPeerSilence), a message bounded
// in size and number (message_budget.h), pings and pongs counted against
// the same budget, a small send buffer, one message written at a time, and
// a close frame that waits for the message in flight.
//
// A peer that floods control frames is cut off at once, without a close
// frame; so is one the caller finds stalled. Either, like a page that ends
// its game itself (close code 1000) or breaks the protocol, will not come
// back for its game: page_closed().
//
// The socket calls back through the handlers it is given; a handler that
// holds its owner keeps it alive while the socket waits. A handler is run
// at most once.
#ifndef KEP_WEB_PLAYER_SOCKET_H_
#define KEP_WEB_PLAYER_SOCKET_H_

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <functional>
#include <string>

#include "message_budget.h"

namespace kep::web {

class PlayerSocket {
 public:
  using Request = boost::beast::http::request<boost::beast::http::empty_body>;
  using Done = std::function<void(boost::system::error_code)>;

  explicit PlayerSocket(boost::asio::ip::tcp::socket socket);

  /// Sets the socket's limits and accepts the upgrade `req` asked for;
  /// `done` with the result.
  void accept(const Request& req, Done done);
  /// The handshake is done: a close frame can go.
  bool accepted() const { return accepted_; }
  /// The Origin of the page, from its upgrade request.
  const std::string& origin() const { return origin_; }

  /// Reads the next message; `done` with the result. On success the
  /// message is taken with take_message().
  void read(Done done);
  bool got_text() const { return ws_.got_text(); }
  std::string take_message();
  /// The data messages' budget (a message read is not yet counted).
  MessageBudget& budget() { return budget_; }
  /// Control frames came too fast: the connection is cut off.
  bool flooded() const { return flooded_; }

  /// Sends `data` as one message, text or binary; `done` with the result.
  /// REQUIRES: no other send in flight; `data` stays until `done`. A close
  /// asked for meanwhile goes out once this message is written.
  void send(boost::asio::const_buffer data, bool text, Done done);
  /// Ends the visit with the close frame `reason`: at once, or after the
  /// message in flight. `closed` runs once the frame has gone or failed
  /// (not when the message in flight fails: its `done` says so).
  /// REQUIRES: not closing() already.
  void close(const boost::beast::websocket::close_reason& reason,
             std::function<void()> closed);
  bool closing() const { return closing_; }

  /// Closes the connection without a close frame: a peer that floods or
  /// does not read would never take one.
  void cut_off();
  /// Closes the connection: the visit is over.
  void disconnect();
  /// The page will not come back for its game (see above).
  bool page_closed() const { return page_closed_; }

 private:
  void limit_control_frames();
  void note_close(boost::system::error_code ec);
  void send_close();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer in_;
  MessageBudget budget_;
  boost::beast::websocket::close_reason close_reason_;
  std::function<void()> closed_;  // while the close waits for a write
  std::string origin_;
  bool accepted_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool flooded_ = false;
  bool page_closed_ = false;
};

}  // namespace kep::web

#endif  // KEP_WEB_PLAYER_SOCKET_H_
