// A player's WebSocket. See player_socket.h.
#include "player_socket.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "server.h"

namespace kep::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using error_code = boost::system::error_code;

PlayerSocket::PlayerSocket(asio::ip::tcp::socket socket)
    : ws_(std::move(socket)) {}

void PlayerSocket::accept(const Request& req, Done done) {
  ws_.set_option(
      websocket::stream_base::timeout{kHandshakeTime, kPeerSilence, true});
  ws_.set_option(
      websocket::stream_base::decorator([](websocket::response_type& res) {
        res.set(http::field::server, "kep-web");
      }));
  ws_.read_message_max(kMaxMessage);
  limit_control_frames();
  ws_.auto_fragment(false);
  ws_.binary(true);
  error_code ec;
  beast::get_lowest_layer(ws_).socket().set_option(
      asio::socket_base::send_buffer_size(kSendBuffer), ec);
  origin_ = std::string(req[http::field::origin]);
  ws_.async_accept(req, [this, done = std::move(done)](error_code result) {
    accepted_ = !result;
    done(result);
  });
}

// Pings and pongs cost what kControlFrameCost messages cost, and share the
// messages' budget: a peer that floods them is cut off.
void PlayerSocket::limit_control_frames() {
  ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::close || flooded_) return;
    if (budget_.allow(kControlFrameCost)) return;
    // Closed at once, before this one is answered: the read that called
    // here ends with an error.
    flooded_ = true;
    cut_off();
  });
}

void PlayerSocket::read(Done done) {
  ws_.async_read(in_,
                 [this, done = std::move(done)](error_code ec, std::size_t) {
                   if (ec) note_close(ec);
                   done(ec);
                 });
}

std::string PlayerSocket::take_message() {
  std::string message = beast::buffers_to_string(in_.data());
  in_.consume(in_.size());
  return message;
}

// A page that ends its game closes with 1000; one that breaks the protocol
// gets no second chance. Anything else is a drop.
void PlayerSocket::note_close(error_code ec) {
  if (ec == websocket::error::closed)
    page_closed_ = ws_.reason().code == websocket::close_code::normal;
  else if (&ec.category() ==
           &make_error_code(websocket::error::closed).category())
    page_closed_ = true;
}

void PlayerSocket::send(asio::const_buffer data, bool text, Done done) {
  writing_ = true;
  ws_.text(text);
  ws_.async_write(
      data, [this, done = std::move(done)](error_code ec, std::size_t) {
        writing_ = false;
        if (!closing_) return done(ec);
        if (ec)
          closed_ = nullptr;  // the connection is gone: no frame can follow
        else
          send_close();
        done(ec);
      });
}

void PlayerSocket::close(const websocket::close_reason& reason,
                         std::function<void()> closed) {
  closing_ = true;
  close_reason_ = reason;
  closed_ = std::move(closed);
  if (!writing_) send_close();
}

void PlayerSocket::send_close() {
  ws_.async_close(close_reason_,
                  [closed = std::move(closed_)](error_code) { closed(); });
}

void PlayerSocket::cut_off() {
  page_closed_ = true;  // no return for a flooder or a peer that stalls
  disconnect();
}

void PlayerSocket::disconnect() {
  error_code ec;
  beast::get_lowest_layer(ws_).socket().close(ec);
}

}  // namespace kep::web
