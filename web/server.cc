/*
 * The server owns the listening socket, the stop signals, the lobby and a list of weak pointers to
 * live connections, all on one io_context. run() opens the lobby and starts accepting; each
 * accepted socket goes to serve_http with a ConnectionCount, which bumps connections_ and drops it
 * again when the session ends. A stop signal closes the acceptor and asks the lobby to stop, and
 * the lobby's callback ends the loop. run() then shuts every connection still tracked and runs the
 * loop for two more seconds so that their handlers can finish.
 */
#include "server.h"

#include <signal.h>
#include <sys/resource.h>

#include <cctype>

#include "http_session.h"

namespace kep::web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

bool host_character(char c, bool in_brackets) {
  if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')
    return true;
  // Outside brackets '_' is allowed and ':' is not; inside brackets only ':' is added.
  return in_brackets ? c == ':' : c == '_';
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
  // An unbracketed host ends at its first ':', so "::1" gives an empty name and the port check
  // refuses it.
  const std::size_t end =
      bracketed ? host.find(']') : std::min(host.find(':'), host.size());
  if (end == std::string_view::npos) return "";
  name = host.substr(0, bracketed ? end + 1 : end);
  port = host.substr(name.size());
  if (!port.empty()) {
    // The port must be ':' and then one to five digits: "a:8080" passes, while "a:" and "a:123456"
    // do not.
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
  // For example, "Example.COM:8080" gives "example.com" and "[::1]:80" gives "[::1]".
  return bracketed ? "[" + lower + "]" : lower;
}

namespace {

// The configured names as Host headers write them: lower case, an IPv6
// address in brackets.
std::set<std::string> allowed_hosts(const std::vector<std::string>& names) {
  std::set<std::string> hosts;
  for (std::string name : names) {
    // A bare IPv6 address such as "::1" becomes "[::1]" so that it matches what host_part returns;
    // names host_part refuses are dropped.
    if (name.find(':') != std::string::npos && name[0] != '[')
      name = "[" + name + "]";
    if (std::string part = host_part(name); !part.empty()) hosts.insert(part);
  }
  return hosts;
}

}  // namespace

ConnectionCount::ConnectionCount(Server& server) : server_(&server) {
  server_->connection_opened();
}

ConnectionCount::~ConnectionCount() {
  // A moved-from count holds nullptr, so each connection is subtracted exactly once.
  if (server_ != nullptr) server_->connection_closed();
}

Server::Server(asio::io_context& io, ServerConfig config)
    : io_(io),
      config_(std::move(config)),
      hosts_(allowed_hosts(config_.hosts)),
      acceptor_(io),
      stop_signals_(io, SIGINT, SIGTERM, SIGHUP),
      accept_pause_(io),
      lobby_(io, config_.max_players, config_.resume_grace) {
  // Connections stay below the descriptor limit, with room for each
  // game's pty and the server's own files.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    // For example, a limit of 1024 with 64 players leaves room for 928 connections, below
    // kMaxConnections.
    const long room =
        static_cast<long>(files.rlim_cur) - config_.max_players - 32;
    if (room < max_connections_) max_connections_ = static_cast<int>(room);
  }
  // With SIGPIPE ignored, a write to a peer that has gone fails with an error instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
}

Server::~Server() = default;

Status Server::load_page(FileSystem& fs) {
  return page_.load(config_.page_folder, fs);
}

Status Server::listen(const tcp::endpoint& at) {
  error_code ec;
  acceptor_.open(at.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) return {};
  // Only system errors map to a code through their errno; any other category is kIoFailed.
  const StatusCode code = ec.category() == boost::system::system_category()
                              ? code_of_errno(ec.value())
                              : StatusCode::kIoFailed;
  return Status::error(code, "",
                       "cannot listen on " + at.address().to_string() +
                           " port " + std::to_string(at.port()) + ": " +
                           ec.message());
}

tcp::endpoint Server::local_endpoint() const {
  error_code ec;
  return acceptor_.local_endpoint(ec);
}

void Server::run() {
  lobby_.open();
  stop_signals_.async_wait([this](error_code ec, int) {
    if (!ec) stop();
  });
  accept();
  io_.run();
  // Every connection goes while the server is still there to count it.
  shut_connections();
  // run() returned once io_.stop() was called, so the loop must be restarted before the shut
  // connections' handlers can run.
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
  stop_signals_.cancel(ec);
  accept_pause_.cancel();
  for (auto& w : tracked_)
    if (auto c = w.lock()) c->shut();
  tracked_.clear();
}

void Server::accept() {
  acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
    // Once the lobby is stopping, no new accept is started, so accepting ends here.
    if (lobby_.stopping()) return;
    if (ec) {
      // Out of descriptors or memory for a moment: let sessions end before
      // trying again, rather than spin.
      accept_pause_.expires_after(100ms);
      accept_pause_.async_wait([this](error_code) { accept(); });
      return;
    }
    if (connections_ < max_connections_) {
      // The temporary ConnectionCount raises connections_ before serve_http takes it.
      serve_http(std::move(socket), *this, ConnectionCount(*this));
    }  // else the socket closes here: a refusal
    accept();
  });
}

bool Server::host_allowed(std::string_view host) const {
  const std::string name = host_part(host);
  return !name.empty() && hosts_.count(name) != 0;
}

void Server::stop() {
  error_code ec;
  acceptor_.close(ec);
  // Every game is hung up, and killed if it outlives the grace; the loop
  // ends once the last has gone.
  lobby_.stop([this] { io_.stop(); });
}

}  // namespace kep::web
