// One player's visit. See game_session.h.
#include "game_session.h"

#include <boost/asio/steady_timer.hpp>

#include "close_codes.h"
#include "game_process.h"
#include "game_pump.h"
#include "game_token.h"
#include "lobby.h"
#include "page_messages.h"
#include "player_socket.h"

namespace kep::web {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// One player: a WebSocket and, after its first message, one game, started
// for it or kept for it since its page lost its connection.
class GameSession : public Connection,
                    public GameWatcher,
                    public PumpListener,
                    public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(tcp::socket socket, Server& server, ConnectionCount count)
      : socket_(std::move(socket)),
        server_(server),
        lobby_(server.lobby()),
        count_(std::move(count)),
        pump_(server.io(), socket_),
        start_timer_(server.io()),
        idle_timer_(server.io()),
        drain_timer_(server.io()) {}

  ~GameSession() {
    if (game_.pid > 0 && !exited_ && !kept_) lobby_.hang_up(game_.pid);
    if (has_slot_ && game_.pid <= 0) lobby_.give_back_slot();
  }

  void start(const http::request<http::empty_body>& req) {
    socket_.accept(req, [self = shared_from_this()](error_code ec) {
      self->on_accept(ec);
    });
  }

  // The server stops: a player whose game has ended, or who has none yet,
  // is told why (the close goes out while the server gives its last
  // moments); a socket still in its handshake just closes.
  void shut() override {
    if (exited_) return report_end();
    if (socket_.accepted() && game_.pid <= 0) return close_with(kRestarting);
    finish();
  }

  void on_game_exit(int status) override {
    exited_ = true;
    status_ = status;
    if (pump_.output_done()) {
      report_end();
    } else {
      // What the game wrote last is still in the pty: read it first, but
      // not for ever (a process it left behind may hold the pty open).
      drain_timer_.expires_after(500ms);
      drain_timer_.async_wait([self = shared_from_this()](error_code ec) {
        if (!ec) self->report_end();
      });
    }
  }

  void on_output_done() override {
    if (exited_) report_end();
  }
  void on_send_failed() override { finish(); }

 private:
  void on_accept(error_code ec) {
    if (ec) return finish();
    // The first message gives the size; without it the visit is over.
    start_timer_.expires_after(kHandshakeTime);
    start_timer_.async_wait([self = shared_from_this()](error_code result) {
      if (!result && self->game_.pid <= 0) self->close_with(kNoSize);
    });
    read_message();
  }

  void read_message() {
    socket_.read(
        [self = shared_from_this()](error_code ec) { self->on_message(ec); });
  }

  void on_message(error_code ec) {
    if (ec) return finish();  // closed, gone, malformed or too big
    if (socket_.closing() || socket_.flooded()) return;
    if (!socket_.got_text()) return close_with(kNotText);
    if (!socket_.budget().allow()) return close_with(kTooMany);
    const std::string message = socket_.take_message();
    if (message.empty()) return close_with(kEmptyMessage);
    const std::string_view rest = std::string_view(message).substr(1);
    switch (message[0]) {
      case 'r': return on_size(rest);
      case 't': return on_token(rest);
      case 'k': return on_keys(rest);
    }
    close_with(kUnknownMessage);
  }

  // The first size starts the game; later ones resize its pty.
  void on_size(std::string_view text) {
    int cols = 0, rows = 0;
    if (!parse_size(text, cols, rows)) return close_with(kBadSize);
    if (game_.pid > 0) {
      set_pty_size(game_.master, cols, rows);
    } else if (!start_game(cols, rows)) {
      return;
    }
    read_message();
  }

  // "t" and a token, before the size: the page asks for the game it had.
  // A token that names no kept game is no error: the size that follows
  // starts a new one.
  void on_token(std::string_view text) {
    if (game_.pid > 0) return close_with(kGameRunning);
    const std::string token(text);
    if (auto kept = lobby_.take_kept(token, socket_.origin())) {
      resume(*kept, token);
    } else if (lobby_.attached(token)) {
      // Its old connection is lost but not yet seen to be: the page
      // tries again, rather than start a game in its place.
      return close_with(kGameInUse);
    }
    read_message();
  }

  // The next message is read once the pty has taken these keys.
  void on_keys(std::string_view keys) {
    if (game_.pid <= 0 || exited_ || keys.empty()) return read_message();
    keep_alive();
    pump_.send_keys(keys,
                    [self = shared_from_this()] { self->read_message(); });
  }

  // A new game in a slot of its own, unless the server is full or stops.
  bool start_game(int cols, int rows) {
    switch (lobby_.take_slot()) {
      case Lobby::Seat::kFull: close_with(kServerFull); return false;
      case Lobby::Seat::kStopping: close_with(kRestarting); return false;
      case Lobby::Seat::kTaken: break;
    }
    has_slot_ = true;
    if (!kep::web::start_game(server_.config().game,
                              server_.config().story_folder, cols, rows, game_)
             .ok()) {
      close_with(kCannotStart);
      return false;
    }
    token_ = new_token();
    take_over_game();
    return true;
  }

  // A kept game goes on with this player; its slot comes with it. Ctrl-L
  // has the game draw its screen anew for the new page.
  void resume(const GameProcess& game, std::string token) {
    game_ = game;
    has_slot_ = true;
    token_ = std::move(token);
    take_over_game();
    pump_.redraw();
  }

  // The game's token goes to the page as the one text message, before any
  // of the game's output.
  void take_over_game() {
    lobby_.attach(token_, weak_from_this());
    start_timer_.cancel();
    lobby_.watch_game(game_.pid, weak_from_this());
    pump_.attach(game_.master);
    keep_alive();
    pump_.start("t" + token_, shared_from_this());
  }

  // The idle clock starts again at each key.
  void keep_alive() {
    idle_timer_.expires_after(server_.config().idle);
    idle_timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->close_with(kIdle);
    });
  }

  void report_end() {
    if (reported_) return;
    reported_ = true;
    drain_timer_.cancel();
    if (lobby_.stopping()) return close_with(kRestarting);
    close_with(game_ended(status_));
  }

  void close_with(const Close& close) { close_with(close_reason(close)); }

  // Ends the visit with a close frame: at once, or after the message in
  // flight. The game is hung up.
  void close_with(const boost::beast::websocket::close_reason& reason) {
    if (socket_.closing() || finished_) return;
    idle_timer_.cancel();
    start_timer_.cancel();
    if (game_.pid > 0 && !exited_) lobby_.hang_up(game_.pid);
    socket_.close(reason, [self = shared_from_this()] { self->finish(); });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    for (auto* t : {&start_timer_, &idle_timer_, &drain_timer_}) t->cancel();
    if (!token_.empty()) lobby_.attach(token_, std::weak_ptr<GameWatcher>());
    if (keeps_game()) {
      // The pty stays open in the keeping.
      pump_.let_go();
      kept_ = true;
      lobby_.keep_for_resume(token_, socket_.origin(), game_);
    } else if (game_.pid > 0 && !exited_) {
      lobby_.hang_up(game_.pid);
    }
    pump_.close();
    socket_.disconnect();
  }

  // A connection that dropped with the game running keeps it for the
  // page's return, unless the page ended it or the server stops.
  bool keeps_game() const {
    return game_.pid > 0 && !exited_ && !socket_.closing() &&
           !socket_.page_closed() && !lobby_.stopping() && lobby_.keeps_games();
  }

  PlayerSocket socket_;
  Server& server_;
  Lobby& lobby_;
  ConnectionCount count_;
  GamePump pump_;
  asio::steady_timer start_timer_, idle_timer_, drain_timer_;
  GameProcess game_;
  std::string token_;  // this game's, for the page's return
  int status_ = 0;
  bool has_slot_ = false;
  bool kept_ = false;  // the game went into keeping with the drop
  bool exited_ = false;
  bool reported_ = false;
  bool finished_ = false;
};

}  // namespace

void open_player(tcp::socket socket, Server& server, ConnectionCount count,
                 http::request<http::empty_body> req) {
  auto player = std::make_shared<GameSession>(std::move(socket), server,
                                              std::move(count));
  server.track(player);
  player->start(req);
}

}  // namespace kep::web
