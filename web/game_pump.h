// The pump between a game's pty and its player's socket. The game's output
// goes to the page as binary messages of at most kOutputChunk bytes: one
// chunk read from the pty at a time, and the next read only once that
// chunk is written, so a player who does not read stalls only their own
// game (its output waits in its pty) and is cut off after kWriteStall.
// Keys go the other way: the pty takes them before the next message is
// read, so a game that reads nothing holds its player's keys back, not the
// server.
#ifndef KEP_WEB_GAME_PUMP_H_
#define KEP_WEB_GAME_PUMP_H_

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "player_socket.h"
#include "server.h"

namespace kep::web {

/// Who the pump works for: told when the output ends.
class PumpListener {
 public:
  virtual ~PumpListener() = default;
  /// The game and everything it started have closed their side of the
  /// pty: all its output has been read.
  virtual void on_output_done() = 0;
  /// A message could not be written: the connection is gone.
  virtual void on_send_failed() = 0;
};

class GamePump {
 public:
  GamePump(boost::asio::io_context& io, PlayerSocket& socket);

  /// Takes the pty's master side (non-blocking) of the game to pump.
  void attach(int master);
  /// Sends `first` as a text message, then the game's output until the pty
  /// or the socket ends or the socket closes. `listener` is held by every
  /// wait of the pump, so it lives while the pump works.
  void start(std::string first, std::shared_ptr<PumpListener> listener);
  /// Writes `keys` to the pty; `taken` runs once the pty has taken them
  /// all, and never when the game has gone.
  void send_keys(std::string_view keys, std::function<void()> taken);
  /// Has the game draw its screen anew (Ctrl-L), for a page that came back.
  void redraw();
  bool output_done() const { return output_done_; }

  /// Lets go of the pty without closing it: the game goes into keeping.
  void let_go();
  /// Closes the pty, if still held, and stops the stall clock.
  void close();

 private:
  using Listener = std::shared_ptr<PumpListener>;
  void read_output(Listener listener);
  void on_output(boost::system::error_code ec, std::size_t n,
                 Listener listener);
  void on_sent(boost::system::error_code ec, Listener listener);

  PlayerSocket& socket_;
  boost::asio::posix::stream_descriptor pty_;
  boost::asio::steady_timer stall_timer_;
  std::array<char, kOutputChunk> out_;
  std::string first_;  // the first message, while it is sent
  std::string keys_;   // the keys, while the pty takes them
  bool output_done_ = false;
};

}  // namespace kep::web

#endif  // KEP_WEB_GAME_PUMP_H_
