#include "server.h"

#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "game_process.h"

namespace kep::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// Every response: only the page's own files may load, nothing may frame it.
// The emulator writes its cell sizes and colours as style rules at run time
// ('unsafe-inline' for styles only); scripts, connections and images are
// the page's own files and its own socket, nothing else.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// The page's files by request target. full.html is only ever sent as the
// body of a 503 when every player slot is taken.
struct PageEntry {
  const char* target;
  const char* file;
  const char* type;
} constexpr kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/kep-web.js", "kep-web.js", "text/javascript; charset=utf-8"},
    {"/kep-web.css", "kep-web.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
    {"/favicon.svg", "favicon.svg", "image/svg+xml"},
    // What a browser asks for by itself, when a page names no icon.
    {"/favicon.ico", "favicon.svg", "image/svg+xml"},
};

template <class Body>
void common_headers(http::response<Body>& res) {
  res.set(http::field::server, "kep-web");
  res.set("Content-Security-Policy", kContentSecurityPolicy);
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  res.set(http::field::cache_control, "no-cache");
}

// A short plain-text answer: a refusal.
http::response<http::string_body> plain(http::status status, unsigned version,
                                        const std::string& text) {
  http::response<http::string_body> res{status, version};
  common_headers(res);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = text + "\n";
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

bool same_text_ignoring_case(beast::string_view a, const std::string& b) {
  return beast::iequals(a, beast::string_view(b));
}

// The upgrade comes from the page this server sent: its Origin names the
// host the browser asked for (through a TLS proxy, https). The Host itself
// has been checked against the allowed names already, so both are.
bool origin_is_own(const http::request<http::empty_body>& req) {
  const auto host = req[http::field::host];
  const auto origin = req[http::field::origin];
  if (host.empty() || origin.empty()) return false;
  const std::string h(host);
  return same_text_ignoring_case(origin, "http://" + h) ||
         same_text_ignoring_case(origin, "https://" + h);
}

// Whether an Accept-Encoding value takes `coding`: named (or "*") without
// q=0.
bool accepts(std::string_view header, std::string_view coding) {
  while (!header.empty()) {
    const std::size_t comma = std::min(header.find(','), header.size());
    std::string_view item = header.substr(0, comma);
    header.remove_prefix(std::min(comma + 1, header.size()));
    const std::size_t semi = std::min(item.find(';'), item.size());
    std::string_view name = item.substr(0, semi), params = item.substr(semi);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!beast::iequals(name, coding) && name != "*") continue;
    std::string q(params);
    std::erase(q, ' ');
    const bool refused = q.rfind(";q=0", 0) == 0 &&
                         q.find_first_of("123456789", 4) == std::string::npos;
    return !refused;
  }
  return false;
}

// A weak tag from the content: FNV-1a, 64 bits.
std::string content_tag(const std::string& body) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : body)
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[32];
  std::snprintf(text, sizeof text, "W/\"%016llx\"",
                static_cast<unsigned long long>(h));
  return text;
}

// A file's modification time as HTTP writes dates:
// "Sun, 13 Dec 2026 04:00:00 GMT".
std::string http_date(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::tm utc{};
  gmtime_r(&st.st_mtime, &utc);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

bool host_character(char c, bool in_brackets) {
  if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')
    return true;
  return in_brackets ? c == ':' : c == '_';
}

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

// Counts a connection for as long as it lives.
class ConnectionCount {
 public:
  explicit ConnectionCount(Server& server) : server_(&server) {
    server_->connection_opened();
  }
  ConnectionCount(ConnectionCount&& other) noexcept
      : server_(std::exchange(other.server_, nullptr)) {}
  ConnectionCount& operator=(ConnectionCount&&) = delete;
  ~ConnectionCount() {
    if (server_ != nullptr) server_->connection_closed();
  }

 private:
  Server* server_;
};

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

}  // namespace

std::vector<std::string> loopback_hosts() {
  return {"localhost", "127.0.0.1", "[::1]"};
}

std::string host_name_of(const asio::ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]"
                         : address.to_string();
}

std::string host_part(std::string_view host) {
  std::string_view name = host, port;
  const bool bracketed = !host.empty() && host[0] == '[';
  const std::size_t end =
      bracketed ? host.find(']') : std::min(host.find(':'), host.size());
  if (end == std::string_view::npos) return "";
  name = host.substr(0, bracketed ? end + 1 : end);
  port = host.substr(name.size());
  if (!port.empty()) {
    if (port[0] != ':' || port.size() < 2 || port.size() > 6) return "";
    for (char c : port.substr(1))
      if (c < '0' || c > '9') return "";
  }
  const std::string_view inside =
      bracketed ? name.substr(1, name.size() - 2) : name;
  if (inside.empty()) return "";
  std::string lower;
  for (char c : inside) {
    if (!host_character(c, bracketed)) return "";
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return bracketed ? "[" + lower + "]" : lower;
}

// One player: a WebSocket and, after its first message, one game.
class GameSession : public Connection,
                    public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(tcp::socket socket, Server& server, ConnectionCount count)
      : ws_(std::move(socket)),
        server_(server),
        count_(std::move(count)),
        pty_(server.io()),
        start_timer_(server.io()),
        idle_timer_(server.io()),
        stall_timer_(server.io()),
        drain_timer_(server.io()) {}

  ~GameSession() {
    if (game_.pid > 0 && !exited_ && !kept_) server_.hang_up(game_.pid);
    if (has_slot_ && game_.pid <= 0) server_.give_back_player_slot();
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

  // The server stops: a player whose game has ended is told why (the
  // close goes out while the server gives its last moments); any other
  // connection just closes.
  void shut() override {
    if (exited_) return report_end();
    finish();
  }

  /// The game ended with `status` (from the server's reaping).
  void on_game_exit(int status) {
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
    // A page that ends its game closes with 1000; one that breaks the
    // protocol gets no second chance. Anything else is a drop.
    if (ec == websocket::error::closed)
      page_closed_ = ws_.reason().code == websocket::close_code::normal;
    else if (ec && &ec.category() ==
                       &make_error_code(websocket::error::closed).category())
      page_closed_ = true;
    if (ec) return finish();  // closed, gone, malformed or too big
    if (closing_ || flooding_) return;
    if (!ws_.got_text()) return close_with(1003, "text messages only");
    if (!rate_.allow()) return close_with(1008, "too many messages");
    const std::string message = beast::buffers_to_string(in_.data());
    in_.consume(in_.size());
    if (message.empty()) return close_with(1008, "empty message");
    const std::string_view rest = std::string_view(message).substr(1);
    if (message[0] == 'r') {
      int cols = 0, rows = 0;
      if (!parse_size(rest, cols, rows)) return close_with(1008, "bad size");
      if (game_.pid > 0) {
        set_pty_size(game_.master, cols, rows);
      } else if (!server_.take_player_slot()) {
        return close_with(kServerFullCode, "server is full");
      } else {
        has_slot_ = true;
        if (!start_game(cols, rows)) return;
      }
      return read_message();
    }
    // "t" and a token, before the size: the page asks for the game it had.
    // A token that names no kept game is no error: the size that follows
    // starts a new one.
    if (message[0] == 't') {
      if (game_.pid > 0) return close_with(1008, "a game is running");
      const std::string token(rest);
      if (auto kept = server_.take_kept(token, origin_)) {
        resume(*kept, token);
      } else if (server_.attached(token)) {
        // Its old connection is lost but not yet seen to be: the page
        // tries again, rather than start a game in its place.
        return close_with(kInUseCode, "game in use");
      }
      return read_message();
    }
    if (message[0] != 'k') return close_with(1008, "unknown message");
    if (game_.pid <= 0 || exited_ || rest.empty()) return read_message();
    keep_alive();
    // The next message is read once the pty has taken these keys: a game
    // that reads nothing holds its player's keys back, not the server.
    keys_.assign(rest);
    asio::async_write(
        pty_, asio::buffer(keys_),
        [self = shared_from_this()](error_code result, std::size_t) {
          if (result) return;  // the game has gone; its end follows
          self->read_message();
        });
  }

  bool start_game(int cols, int rows) {
    std::string problem;
    game_ = kep::web::start_game(server_.config().game,
                                 server_.config().story_folder, cols, rows,
                                 problem);
    if (game_.pid <= 0) {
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
    server_.attach(token_, weak_from_this());
    start_timer_.cancel();
    server_.watch_game(game_.pid, weak_from_this());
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
    if (server_.stopping())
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
    if (game_.pid > 0 && !exited_) server_.hang_up(game_.pid);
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
    if (!token_.empty()) server_.attach(token_, {});
    error_code ec;
    if (game_.pid > 0 && !exited_ && !closing_ && !page_closed_ &&
        !server_.stopping() && server_.keeps_games()) {
      // The connection dropped with the game running: kept for the page's
      // return. The pty stays open in the keeping.
      pty_.cancel(ec);
      pty_.release();
      kept_ = true;
      server_.keep_for_resume(token_, origin_, game_);
    } else if (game_.pid > 0 && !exited_) {
      server_.hang_up(game_.pid);
    }
    pty_.close(ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  websocket::stream<beast::tcp_stream> ws_;
  Server& server_;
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

// One HTTP connection: the page's files, or the upgrade to a player.
class HttpSession : public Connection,
                    public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Server& server, ConnectionCount count)
      : stream_(std::move(socket)),
        server_(server),
        count_(std::move(count)),
        buffer_(kHeaderLimit + 1024) {}

  void start() { read_request(); }
  void shut() override { close(); }

 private:
  void read_request() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    stream_.expires_after(kRequestTime);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](error_code ec, std::size_t) {
          self->on_header(ec);
        });
  }

  // Who the request is for, then how it is framed, before anything else.
  void on_header(error_code ec) {
    if (ec) return close();  // gone, too slow, too big or not HTTP
    ++requests_;
    const auto& head = parser_->get();
    if (head.count(http::field::host) != 1)
      return send(plain(http::status::bad_request, head.version(),
                        "a request names its host once"));
    if (!server_.host_allowed(head[http::field::host]))
      return send(plain(http::status::misdirected_request, head.version(),
                        "this server does not answer to that host name"));
    // No page takes a body, and a body this server does not read would be
    // taken for the next request: any framing of one ends the connection.
    if (head.count(http::field::transfer_encoding) != 0 || !parser_->is_done())
      return send(plain(http::status::bad_request, head.version(),
                        "a request here has no body"));
    on_request(parser_->release());
  }

  void on_request(http::request<http::empty_body> req) {
    if (websocket::is_upgrade(req)) return upgrade(std::move(req));
    if (req.method() != http::verb::get && req.method() != http::verb::head)
      return send(
          plain(http::status::method_not_allowed, req.version(), "only GET"));
    const Server::StaticFile* file =
        server_.page_file(std::string(req.target()));
    if (file == nullptr)
      return send(plain(http::status::not_found, req.version(), "not found"));
    const bool full = req.target() == "/" && server_.players_full();
    if (full) file = &server_.full_page();
    const bool keep_alive =
        req.keep_alive() && requests_ < kRequestsPerConnection;
    // A browser that has the file already is told so, in a few headers.
    if (!full && still_fresh(req, *file)) {
      http::response<http::empty_body> res{http::status::not_modified,
                                           req.version()};
      common_headers(res);
      validators(res, *file);
      res.keep_alive(keep_alive);
      return send(std::move(res));
    }
    const std::string* body = &file->body;
    const char* coding = nullptr;
    const auto accepted = req[http::field::accept_encoding];
    if (!full && !file->brotli.empty() && accepts(accepted, "br")) {
      body = &file->brotli;
      coding = "br";
    } else if (!full && !file->gzip.empty() && accepts(accepted, "gzip")) {
      body = &file->gzip;
      coding = "gzip";
    }
    http::response<http::span_body<const char>> res{
        full ? http::status::service_unavailable : http::status::ok,
        req.version()};
    common_headers(res);
    res.set(http::field::content_type, file->type);
    if (coding != nullptr) res.set(http::field::content_encoding, coding);
    if (full) {
      res.set(http::field::retry_after, "60");
      res.set(http::field::cache_control, "no-store");
    } else {
      validators(res, *file);
    }
    res.body() = {body->data(), body->size()};
    res.keep_alive(keep_alive);
    res.prepare_payload();
    if (req.method() == http::verb::head) {
      res.body() = {};
      res.content_length(body->size());
    }
    send(std::move(res));
  }

  template <class Body>
  static void validators(http::response<Body>& res,
                         const Server::StaticFile& file) {
    res.set(http::field::etag, file.etag);
    res.set(http::field::last_modified, file.last_modified);
    res.set(http::field::vary, "Accept-Encoding");
  }

  // If-None-Match names this file's tag (or any); without it,
  // If-Modified-Since is the file's own time.
  static bool still_fresh(const http::request<http::empty_body>& req,
                          const Server::StaticFile& file) {
    const auto tags = req[http::field::if_none_match];
    if (!tags.empty())
      return tags == "*" || tags.find(file.etag.substr(2)) != tags.npos;
    const auto since = req[http::field::if_modified_since];
    return !since.empty() && since == file.last_modified;
  }

  void upgrade(http::request<http::empty_body> req) {
    if (req.target() != "/play")
      return send(plain(http::status::not_found, req.version(), "not found"));
    if (!origin_is_own(req))
      return send(plain(http::status::forbidden, req.version(),
                        "not from this server's page"));
    stream_.expires_never();
    auto player = std::make_shared<GameSession>(stream_.release_socket(),
                                                server_, std::move(count_));
    server_.track(player);
    player->start(std::move(req));
  }

  template <class Body>
  void send(http::response<Body> res) {
    auto owned = std::make_shared<http::response<Body>>(std::move(res));
    stream_.expires_after(kRequestTime);
    http::async_write(
        stream_, *owned,
        [self = shared_from_this(), owned](error_code ec, std::size_t) {
          if (ec || !owned->keep_alive()) return self->close();
          self->read_request();
        });
  }

  void close() {
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Server& server_;
  ConnectionCount count_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  int requests_ = 0;
};

namespace {

// The configured names as Host headers write them: lower case, an IPv6
// address in brackets.
std::set<std::string> allowed_hosts(const std::vector<std::string>& names) {
  std::set<std::string> hosts;
  for (std::string name : names) {
    if (name.find(':') != std::string::npos && name[0] != '[')
      name = "[" + name + "]";
    if (std::string part = host_part(name); !part.empty()) hosts.insert(part);
  }
  return hosts;
}

}  // namespace

Server::Server(asio::io_context& io, ServerConfig config)
    : io_(io),
      config_(std::move(config)),
      hosts_(allowed_hosts(config_.hosts)),
      acceptor_(io),
      child_signal_(io, SIGCHLD),
      stop_signals_(io, SIGINT, SIGTERM, SIGHUP),
      accept_pause_(io) {
  // Connections stay below the descriptor limit, with room for each
  // game's pty and the server's own files.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    const long room =
        static_cast<long>(files.rlim_cur) - config_.max_players - 32;
    if (room < max_connections_) max_connections_ = static_cast<int>(room);
  }
  signal(SIGPIPE, SIG_IGN);
}

Server::~Server() = default;

bool Server::load_page(std::string& problem) {
  auto read = [&](const char* name, std::string& out) {
    std::ifstream in(config_.page_folder + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      problem =
          "cannot read the page's file " + config_.page_folder + "/" + name;
      return false;
    }
    out = text.str();
    return true;
  };
  // The compressed copies are optional, and used only when smaller.
  auto read_compressed = [&](const std::string& name, const std::string& body,
                             std::string& out) {
    std::ifstream in(config_.page_folder + "/" + name, std::ios::binary);
    std::ostringstream text;
    if (in && (text << in.rdbuf()) && text.str().size() < body.size())
      out = text.str();
  };
  for (const PageEntry& e : kPageFiles) {
    StaticFile& f = files_[e.target];
    f.type = e.type;
    if (!read(e.file, f.body)) return false;
    read_compressed(std::string(e.file) + ".gz", f.body, f.gzip);
    read_compressed(std::string(e.file) + ".br", f.body, f.brotli);
    f.etag = content_tag(f.body);
    f.last_modified = http_date(config_.page_folder + "/" + e.file);
  }
  full_page_.type = "text/html; charset=utf-8";
  return read("full.html", full_page_.body);
}

bool Server::listen(const tcp::endpoint& at, std::string& problem) {
  error_code ec;
  acceptor_.open(at.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    problem = "cannot listen on " + at.address().to_string() + " port " +
              std::to_string(at.port()) + ": " + ec.message();
    return false;
  }
  return true;
}

tcp::endpoint Server::local_endpoint() const {
  error_code ec;
  return acceptor_.local_endpoint(ec);
}

void Server::run() {
  child_signal_.async_wait([this](error_code ec, int) {
    if (!ec) reap();
  });
  stop_signals_.async_wait([this](error_code ec, int) {
    if (!ec) stop();
  });
  accept();
  io_.run();
  // Every connection goes while the server is still there to count it.
  shut_connections();
  io_.restart();
  io_.run_for(2s);
}

void Server::track(const std::shared_ptr<Connection>& c) {
  // Forget the connections that have gone, now and then.
  if (tracked_.size() > 2 * static_cast<std::size_t>(connections_) + 64)
    std::erase_if(tracked_, [](auto& w) { return w.expired(); });
  tracked_.push_back(c);
}

void Server::shut_connections() {
  error_code ec;
  acceptor_.close(ec);
  child_signal_.cancel(ec);
  stop_signals_.cancel(ec);
  accept_pause_.cancel();
  for (auto& w : tracked_)
    if (auto c = w.lock()) c->shut();
  tracked_.clear();
}

void Server::accept() {
  acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
    if (stopping_) return;
    if (ec) {
      // Out of descriptors or memory for a moment: let sessions end before
      // trying again, rather than spin.
      accept_pause_.expires_after(100ms);
      accept_pause_.async_wait([this](error_code) { accept(); });
      return;
    }
    if (connections_ < max_connections_) {
      auto session = std::make_shared<HttpSession>(std::move(socket), *this,
                                                   ConnectionCount(*this));
      track(session);
      session->start();
    }  // else the socket closes here: a refusal
    accept();
  });
}

bool Server::host_allowed(std::string_view host) const {
  const std::string name = host_part(host);
  return !name.empty() && hosts_.count(name) != 0;
}

const Server::StaticFile* Server::page_file(const std::string& target) const {
  auto it = files_.find(target);
  return it == files_.end() ? nullptr : &it->second;
}

bool Server::take_player_slot() {
  if (stopping_ || players_ >= config_.max_players) return false;
  ++players_;
  return true;
}

void Server::give_back_player_slot() { --players_; }

void Server::watch_game(int pid, std::weak_ptr<GameSession> session) {
  games_[pid].session = std::move(session);
}

void Server::hang_up(int pid) {
  auto it = games_.find(pid);
  if (it == games_.end() || it->second.kill_timer) return;
  kill(-pid, SIGHUP);
  auto timer = std::make_unique<asio::steady_timer>(io_, kKillGrace);
  timer->async_wait([pid](error_code ec) {
    if (!ec) kill(-pid, SIGKILL);
  });
  it->second.kill_timer = std::move(timer);
}

void Server::keep_for_resume(const std::string& token,
                             const std::string& origin, GameProcess game) {
  auto timer = std::make_unique<asio::steady_timer>(io_, config_.resume_grace);
  timer->async_wait([this, token](error_code ec) {
    if (ec) return;
    auto it = kept_.find(token);
    if (it == kept_.end()) return;
    const int pid = it->second.game.pid;
    ::close(it->second.game.master);
    kept_.erase(it);
    hang_up(pid);
  });
  kept_[token] = Kept{origin, game, std::move(timer)};
}

std::optional<GameProcess> Server::take_kept(const std::string& token,
                                             const std::string& origin) {
  auto it = kept_.find(token);
  if (it == kept_.end() || it->second.origin != origin || stopping_)
    return std::nullopt;
  GameProcess game = it->second.game;
  kept_.erase(it);  // its grace timer is cancelled as it goes
  return game;
}

void Server::attach(const std::string& token,
                    std::weak_ptr<GameSession> session) {
  if (session.expired()) {
    attached_.erase(token);
  } else {
    attached_[token] = std::move(session);
  }
}

bool Server::attached(const std::string& token) const {
  auto it = attached_.find(token);
  return it != attached_.end() && !it->second.expired();
}

void Server::forget_kept(int pid) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->second.game.pid != pid) continue;
    ::close(it->second.game.master);
    kept_.erase(it);
    return;
  }
}

void Server::reap() {
  int wait_status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &wait_status, WNOHANG)) > 0) {
    auto it = games_.find(pid);
    if (it == games_.end()) continue;
    // Whatever the game left running in its group goes with it.
    kill(-pid, SIGKILL);
    auto session = it->second.session.lock();
    games_.erase(it);
    forget_kept(pid);
    --players_;
    if (session) session->on_game_exit(status_of(wait_status));
  }
  if (stopping_ && games_.empty()) {
    io_.stop();
    return;
  }
  child_signal_.async_wait([this](error_code ec, int) {
    if (!ec) reap();
  });
}

void Server::stop() {
  stopping_ = true;
  error_code ec;
  acceptor_.close(ec);
  if (games_.empty()) {
    io_.stop();
    return;
  }
  std::vector<int> pids;
  for (auto& [pid, game] : games_) pids.push_back(pid);
  for (int pid : pids) hang_up(pid);
  // Killed after the grace at the latest; reap() stops the loop once the
  // last has gone.
}

}  // namespace kep::web
