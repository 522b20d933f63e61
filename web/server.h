// kep-web's server: one process, one thread, every socket and pty
// non-blocking on one Asio event loop. HTTP and WebSocket are Boost.Beast's;
// nothing here parses a request or frames a message by hand.
//
// A connection starts as HTTP (http_session.h): GET or HEAD of one of the
// page's own files (page_files.h: the whole set is read into memory at
// start, so no request ever opens a file), or the WebSocket upgrade at
// /play. Each WebSocket is one player (game_session.h): its first message
// gives the terminal's size and starts one game (see game_process.h); from
// then on the player's keys go to the pty and the game's output comes back
// as it comes. The games, their slots and the stop are the lobby's
// (lobby.h); the server accepts, watches the stop signals and runs.
//
// What each player may cost is bounded (the constants below, and
// message_budget.h's): one message at a time of at most kMaxMessage bytes,
// at most kMessagesPerSecond on average, one chunk of output in flight, a
// small socket send buffer. A player who does not read stalls only their
// own game (its output waits in its pty) and is cut off after kWriteStall;
// one who sends nothing valid is cut off too. How a player's socket ends is
// close_codes.h's.
#ifndef KEP_WEB_SERVER_H_
#define KEP_WEB_SERVER_H_

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/status.h"
#include "game_process.h"
#include "lobby.h"
#include "page_files.h"

namespace kep::web {

using namespace std::chrono_literals;

// HTTP: a request's header must arrive whole within kRequestTime and fit in
// kHeaderLimit bytes; a connection serves at most kRequestsPerConnection.
inline constexpr auto kRequestTime = 10s;
inline constexpr std::size_t kHeaderLimit = 8 * 1024;
inline constexpr int kRequestsPerConnection = 100;
// WebSocket: the opening handshake and the first message (the size) each
// within kHandshakeTime; a peer that sends nothing, not even the answer to a
// ping, for kPeerSilence is gone. Its messages' size and number are bounded
// by message_budget.h.
inline constexpr auto kHandshakeTime = 10s;
inline constexpr auto kPeerSilence = 60s;
// Output: one chunk read from the pty at a time, sent before the next read.
inline constexpr std::size_t kOutputChunk = 16 * 1024;
inline constexpr int kSendBuffer = 64 * 1024;
inline constexpr auto kWriteStall = 30s;
// A game whose player's connection dropped (a reload, a phone that put the
// tab away, a network blip) is kept for kResumeGrace under its token; a
// page that comes back with the token, from the same Origin, plays on.
inline constexpr auto kResumeGrace = 2min;
// Connections at once (HTTP and WebSocket), before the descriptor limit.
inline constexpr int kMaxConnections = 4096;

// A request's Host names one of ServerConfig::hosts (its port aside), or it
// is refused before anything else: a page elsewhere whose name a resolver
// points at this machine (DNS rebinding) names its own host, not one of
// these. Names are compared without regard to case; an IPv6 address is
// written in brackets ("[::1]").
std::vector<std::string> loopback_hosts();
std::string host_name_of(const boost::asio::ip::address& address);
/// The host part of a Host header's value, lower case, or "" when the
/// value is not a host with an optional port.
std::string host_part(std::string_view host);

struct ServerConfig {
  std::string game;          // the kep executable
  std::string story_folder;  // the data folder: the game runs as `kep FOLDER`
  std::string page_folder;   // the page's own files
  int max_players = 64;
  std::chrono::seconds idle = 15min;
  std::chrono::seconds resume_grace = kResumeGrace;  // 0: games never kept
  std::vector<std::string> hosts;  // the names players may reach it by
};

/// A connection the server can shut when it stops: its socket (and pty)
/// closed, its waits cancelled, so it goes away while the server is there.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void shut() = 0;
};

class Server;

// Counts a connection for as long as it lives.
class ConnectionCount {
 public:
  explicit ConnectionCount(Server& server);
  ConnectionCount(ConnectionCount&& other) noexcept
      : server_(std::exchange(other.server_, nullptr)) {}
  ConnectionCount& operator=(ConnectionCount&&) = delete;
  ~ConnectionCount();

 private:
  Server* server_;
};

class Server {
 public:
  Server(boost::asio::io_context& io, ServerConfig config);
  ~Server();

  /// Reads the page's files into memory, through `fs`. As
  /// PageFiles::load(): fails when one is missing or unreadable.
  Status load_page(FileSystem& fs = real_file_system());
  /// Binds and listens. On failure, "cannot listen on ADDRESS port N: WHY"
  /// with the code of its errno (kUnavailable for a port in use, kDenied
  /// for one kep-web may not have).
  Status listen(const boost::asio::ip::tcp::endpoint& at);
  boost::asio::ip::tcp::endpoint local_endpoint() const;
  /// Accepts connections until SIGINT, SIGTERM or SIGHUP; then hangs up
  /// every game, waits for them (killing what outlives kKillGrace) and
  /// returns.
  void run();

  // For the sessions.
  const PageFiles& page() const { return page_; }
  const ServerConfig& config() const { return config_; }
  /// Whether a Host header's value names one of the allowed hosts.
  bool host_allowed(std::string_view host) const;
  /// The player slots, the games and the stop.
  Lobby& lobby() { return lobby_; }
  /// Remembers `c` for shutting when the server stops.
  void track(const std::shared_ptr<Connection>& c);
  void connection_opened() { ++connections_; }
  void connection_closed() { --connections_; }
  boost::asio::io_context& io() { return io_; }

 private:
  void accept();
  void stop();
  void shut_connections();

  boost::asio::io_context& io_;
  ServerConfig config_;
  std::set<std::string> hosts_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::signal_set stop_signals_;
  boost::asio::steady_timer accept_pause_;
  PageFiles page_;
  Lobby lobby_;
  std::vector<std::weak_ptr<Connection>> tracked_;
  int connections_ = 0;
  int max_connections_ = kMaxConnections;
};

}  // namespace kep::web

#endif  // KEP_WEB_SERVER_H_
