// The pump between a game and its player. See game_pump.h.
#include "game_pump.h"

#include <unistd.h>

#include <boost/asio/write.hpp>

namespace kep::web {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

GamePump::GamePump(asio::io_context& io, PlayerSocket& socket)
    : socket_(socket), pty_(io), stall_timer_(io) {}

void GamePump::attach(int master) { pty_.assign(master); }

// The first message goes before any output: one write at a time.
void GamePump::start(std::string first, Listener listener) {
  first_ = std::move(first);
  socket_.send(asio::buffer(first_), true,
               [this, listener = std::move(listener)](error_code ec) {
                 on_sent(ec, listener);
               });
}

void GamePump::read_output(Listener listener) {
  pty_.async_read_some(
      asio::buffer(out_),
      [this, listener = std::move(listener)](error_code ec, std::size_t n) {
        on_output(ec, n, listener);
      });
}

void GamePump::on_output(error_code ec, std::size_t n, Listener listener) {
  if (ec) {
    // The pty reports an error once the game and everything it started
    // have closed their side: all output is read.
    output_done_ = true;
    return listener->on_output_done();
  }
  if (socket_.closing()) return;
  stall_timer_.expires_after(kWriteStall);
  stall_timer_.async_wait([this, listener](error_code result) {
    if (!result) socket_.cut_off();
  });
  socket_.send(asio::buffer(out_.data(), n), false,
               [this, listener = std::move(listener)](error_code result) {
                 on_sent(result, listener);
               });
}

void GamePump::on_sent(error_code ec, Listener listener) {
  stall_timer_.cancel();
  if (ec) return listener->on_send_failed();
  if (socket_.closing()) return;  // the close frame follows the message
  read_output(std::move(listener));
}

void GamePump::send_keys(std::string_view keys, std::function<void()> taken) {
  keys_.assign(keys);
  asio::async_write(pty_, asio::buffer(keys_),
                    [taken = std::move(taken)](error_code ec, std::size_t) {
                      if (!ec) taken();  // else the game has gone
                    });
}

void GamePump::redraw() { (void)!::write(pty_.native_handle(), "\x0c", 1); }

void GamePump::let_go() {
  error_code ec;
  pty_.cancel(ec);
  pty_.release();
}

void GamePump::close() {
  stall_timer_.cancel();
  error_code ec;
  pty_.close(ec);
}

}  // namespace kep::web
