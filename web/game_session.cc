#include "game_session.h"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "game_process.h"
#include "lobby.h"

namespace kep::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// Messages from the page: "k" then the keys, or "r" then the size as
// "COLS ROWS". Sizes outside these bounds are clamped to them.
constexpr int kMinCols = 20, kMaxCols = 400, kMinRows = 8, kMaxRows = 200;

bool parse_size(std::string_view text, int& cols, int& rows) {
  int c = 0, r = 0;
  std::size_t i = 0;
  auto digits = [&](int& out) {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5)
      out = out * 10 + (text[i++] - '0');
    return i > start;
  };
  if (!digits(c) || i >= text.size() || text[i++] != ' ' || !digits(r) ||
      i != text.size())
    return false;
  cols = std::clamp(c, kMinCols, kMaxCols);
  rows = std::clamp(r, kMinRows, kMaxRows);
  return true;
}

// Messages allowed per second on average, with a burst: a token bucket.
// `cost` is how many messages one counts as.
class MessageRate {
 public:
  bool allow(double cost = 1) {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    tokens_ = std::min(kMessageBurst, tokens_ + seconds * kMessagesPerSecond);
    if (tokens_ < cost) return false;
    tokens_ -= cost;
    return true;
  }

 private:
  double tokens_ = kMessageBurst;
  std::chrono::steady_clock::time_point last_ =
      std::chrono::steady_clock::now();
};

// A game's token: 128 random bits from the kernel, in hex. It goes to the
// page only inside the WebSocket, never in a URL.
std::string new_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// One player: a WebSocket and, after its first message, one game.
class GameSession : public Connection,
                    public GameWatcher,
                    public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(tcp::socket socket, Server& server, ConnectionCount count)
      : ws_(std::move(socket)),
        server_(server),
        lobby_(server.lobby()),
        count_(std::move(count)),
        pty_(server.io()),
        start_timer_(server.io()),
        idle_timer_(server.io()),
        stall_timer_(server.io()),
        drain_timer_(server.io()) {}

  ~GameSession() {
    if (game_.pid > 0 && !exited_ && !kept_) lobby_.hang_up(game_.pid);
    if (has_slot_ && game_.pid <= 0) lobby_.give_back_slot();
  }

  void start(http::request<http::empty_body> req) {
    ws_.set_option(
        websocket::stream_base::timeout{kHandshakeTime, kPeerSilence, true});
    ws_.set_option(
        websocket::stream_base::decorator([](websocket::response_type& res) {
          res.set(http::field::server, "kep-web");
        }));
    ws_.read_message_max(kMaxMessage);
    // Pings and pongs cost what a message costs, and share its budget: a
    // peer that floods them is cut off.
    ws_.control_callback(
        [this](websocket::frame_type kind, beast::string_view) {
          if (kind == websocket::frame_type::close || flooding_) return;
          if (rate_.allow(kControlFrameCost)) return;
          // Closed at once, before this one is answered: the read that
          // called here ends with an error.
          flooding_ = true;
          cut_off();
        });
    ws_.auto_fragment(false);
    ws_.binary(true);
    error_code ec;
    beast::get_lowest_layer(ws_).socket().set_option(
        asio::socket_base::send_buffer_size(kSendBuffer), ec);
    origin_ = std::string(req[http::field::origin]);
    ws_.async_accept(req, [self = shared_from_this()](error_code result) {
      self->on_accept(result);
    });
  }

  // The server stops: a player whose game has ended, or who has none yet,
  // is told why (the close goes out while the server gives its last
  // moments); a socket still in its handshake just closes.
  void shut() override {
    if (exited_) return report_end();
    if (accepted_ && game_.pid <= 0)
      return close_with(kRestartingCode, "server restarting");
    finish();
  }

  void on_game_exit(int status) override {
    exited_ = true;
    status_ = status;
    if (output_done_) {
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

 private:
  void on_accept(error_code ec) {
    if (ec) return finish();
    accepted_ = true;
    // The first message gives the size; without it the visit is over.
    start_timer_.expires_after(kHandshakeTime);
    start_timer_.async_wait([self = shared_from_this()](error_code result) {
      if (!result && self->game_.pid <= 0) self->close_with(1008, "no size");
    });
    read_message();
  }

  void read_message() {
    ws_.async_read(in_,
                   [self = shared_from_this()](error_code ec, std::size_t) {
                     self->on_message(ec);
                   });
  }

  void on_message(error_code ec) {
    if (ec) {
      note_close(ec);
      return finish();  // closed, gone, malformed or too big
    }
    if (closing_ || flooding_) return;
    if (!ws_.got_text()) return close_with(1003, "text messages only");
    if (!rate_.allow()) return close_with(1008, "too many messages");
    const std::string message = beast::buffers_to_string(in_.data());
    in_.consume(in_.size());
    if (message.empty()) return close_with(1008, "empty message");
    const std::string_view rest = std::string_view(message).substr(1);
    switch (message[0]) {
      case 'r': return on_size(rest);
      case 't': return on_token(rest);
      case 'k': return on_keys(rest);
    }
    close_with(1008, "unknown message");
  }

  // A page that ends its game closes with 1000; one that breaks the
  // protocol gets no second chance. Anything else is a drop.
  void note_close(error_code ec) {
    if (ec == websocket::error::closed)
      page_closed_ = ws_.reason().code == websocket::close_code::normal;
    else if (&ec.category() ==
             &make_error_code(websocket::error::closed).category())
      page_closed_ = true;
  }

  // The first size starts the game; later ones resize its pty.
  void on_size(std::string_view text) {
    int cols = 0, rows = 0;
    if (!parse_size(text, cols, rows)) return close_with(1008, "bad size");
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
    if (game_.pid > 0) return close_with(1008, "a game is running");
    const std::string token(text);
    if (auto kept = lobby_.take_kept(token, origin_)) {
      resume(*kept, token);
    } else if (lobby_.attached(token)) {
      // Its old connection is lost but not yet seen to be: the page
      // tries again, rather than start a game in its place.
      return close_with(kInUseCode, "game in use");
    }
    read_message();
  }

  void on_keys(std::string_view keys) {
    if (game_.pid <= 0 || exited_ || keys.empty()) return read_message();
    keep_alive();
    // The next message is read once the pty has taken these keys: a game
    // that reads nothing holds its player's keys back, not the server.
    keys_.assign(keys);
    asio::async_write(
        pty_, asio::buffer(keys_),
        [self = shared_from_this()](error_code result, std::size_t) {
          if (result) return;  // the game has gone; its end follows
          self->read_message();
        });
  }

  // A new game in a slot of its own, unless the server is full or stops.
  bool start_game(int cols, int rows) {
    switch (lobby_.take_slot()) {
      case Lobby::Seat::kFull:
        close_with(kServerFullCode, "server is full");
        return false;
      case Lobby::Seat::kStopping:
        close_with(kRestartingCode, "server restarting");
        return false;
      case Lobby::Seat::kTaken: break;
    }
    has_slot_ = true;
    if (!kep::web::start_game(server_.config().game,
                              server_.config().story_folder, cols, rows, game_)
             .ok()) {
      close_with(1011, "cannot start the game");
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
    (void)!::write(game_.master, "\x0c", 1);
  }

  void take_over_game() {
    lobby_.attach(token_, weak_from_this());
    start_timer_.cancel();
    lobby_.watch_game(game_.pid, weak_from_this());
    pty_.assign(game_.master);
    keep_alive();
    send_token();
  }

  // The game's token goes to the page as the one text message, before any
  // output (one write at a time).
  void send_token() {
    writing_ = true;
    token_message_ = "t" + token_;
    ws_.text(true);
    ws_.async_write(asio::buffer(token_message_),
                    [self = shared_from_this()](error_code ec, std::size_t) {
                      self->ws_.binary(true);
                      self->on_written(ec);
                    });
  }

  // The idle clock starts again at each key.
  void keep_alive() {
    idle_timer_.expires_after(server_.config().idle);
    idle_timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->close_with(kIdleCode, "idle");
    });
  }

  void read_output() {
    pty_.async_read_some(asio::buffer(out_), [self = shared_from_this()](
                                                 error_code ec, std::size_t n) {
      self->on_output(ec, n);
    });
  }

  void on_output(error_code ec, std::size_t n) {
    if (ec) {
      // The pty reports an error once the game and everything it started
      // have closed their side: all output is read.
      output_done_ = true;
      if (exited_) report_end();
      return;
    }
    if (closing_) return;
    writing_ = true;
    stall_timer_.expires_after(kWriteStall);
    stall_timer_.async_wait([self = shared_from_this()](error_code result) {
      if (!result) self->cut_off();
    });
    ws_.async_write(
        asio::buffer(out_.data(), n),
        [self = shared_from_this()](error_code result, std::size_t) {
          self->on_written(result);
        });
  }

  void on_written(error_code ec) {
    writing_ = false;
    stall_timer_.cancel();
    if (ec) return finish();
    if (closing_) return send_close();
    read_output();
  }

  void report_end() {
    if (reported_) return;
    reported_ = true;
    drain_timer_.cancel();
    if (lobby_.stopping())
      return close_with(kRestartingCode, "server restarting");
    close_with(kGameEndedCode + status_, "status " + std::to_string(status_));
  }

  // Ends the visit with a close frame: at once, or after the output chunk
  // in flight (one write at a time).
  void close_with(int code, std::string reason) {
    if (closing_ || finished_) return;
    closing_ = true;
    close_reason_ = websocket::close_reason(
        static_cast<websocket::close_code>(code), beast::string_view(reason));
    idle_timer_.cancel();
    start_timer_.cancel();
    if (game_.pid > 0 && !exited_) lobby_.hang_up(game_.pid);
    if (!writing_) send_close();
  }

  void send_close() {
    ws_.async_close(close_reason_, [self = shared_from_this()](error_code) {
      self->finish();
    });
  }

  // A player who has not read for kWriteStall: no close frame could reach
  // them either.
  void cut_off() {
    page_closed_ = true;  // no return for a flooder or a peer that stalls
    error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    for (auto* t : {&start_timer_, &idle_timer_, &stall_timer_, &drain_timer_})
      t->cancel();
    if (!token_.empty()) lobby_.attach(token_, std::weak_ptr<GameWatcher>());
    error_code ec;
    if (game_.pid > 0 && !exited_ && !closing_ && !page_closed_ &&
        !lobby_.stopping() && lobby_.keeps_games()) {
      // The connection dropped with the game running: kept for the page's
      // return. The pty stays open in the keeping.
      pty_.cancel(ec);
      pty_.release();
      kept_ = true;
      lobby_.keep_for_resume(token_, origin_, game_);
    } else if (game_.pid > 0 && !exited_) {
      lobby_.hang_up(game_.pid);
    }
    pty_.close(ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  websocket::stream<beast::tcp_stream> ws_;
  Server& server_;
  Lobby& lobby_;
  ConnectionCount count_;
  asio::posix::stream_descriptor pty_;
  asio::steady_timer start_timer_, idle_timer_, stall_timer_, drain_timer_;
  beast::flat_buffer in_;
  std::string keys_;
  std::array<char, kOutputChunk> out_;
  MessageRate rate_;
  GameProcess game_;
  websocket::close_reason close_reason_;
  std::string origin_;         // the page's, which a resume must match
  std::string token_;          // this game's, for the page's return
  std::string token_message_;  // "t" and the token, while it is sent
  int status_ = 0;
  bool has_slot_ = false;
  bool accepted_ = false;     // the handshake is done: a close frame can go
  bool kept_ = false;         // the game went into keeping with the drop
  bool page_closed_ = false;  // the page ended the game (close code 1000)
  bool exited_ = false;
  bool output_done_ = false;
  bool reported_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool flooding_ = false;
};

}  // namespace

void open_player(tcp::socket socket, Server& server, ConnectionCount count,
                 http::request<http::empty_body> req) {
  auto player = std::make_shared<GameSession>(std::move(socket), server,
                                              std::move(count));
  server.track(player);
  player->start(std::move(req));
}

}  // namespace kep::web
