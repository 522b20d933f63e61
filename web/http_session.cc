#include "http_session.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <optional>

#include "game_session.h"
#include "page_files.h"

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
    const PageFile* file = server_.page().find(std::string(req.target()));
    if (file == nullptr)
      return send(plain(http::status::not_found, req.version(), "not found"));
    const bool keep_alive =
        req.keep_alive() && requests_ < kRequestsPerConnection;
    if (req.target() == "/" && server_.lobby().full())
      return send_file(req, server_.page().full_page(), true, keep_alive);
    // A browser that has the file already is told so, in a few headers.
    if (still_fresh(req, *file)) {
      http::response<http::empty_body> res{http::status::not_modified,
                                           req.version()};
      common_headers(res);
      validators(res, *file);
      res.keep_alive(keep_alive);
      return send(std::move(res));
    }
    send_file(req, *file, false, keep_alive);
  }

  // The file, compressed as the browser accepts; `full`: the page that
  // says every slot is taken, as it stands, never cached.
  void send_file(const http::request<http::empty_body>& req,
                 const PageFile& file, bool full, bool keep_alive) {
    const std::string* body = &file.body;
    const char* coding = nullptr;
    const auto accepted = req[http::field::accept_encoding];
    if (!full && !file.brotli.empty() && accepts(accepted, "br")) {
      body = &file.brotli;
      coding = "br";
    } else if (!full && !file.gzip.empty() && accepts(accepted, "gzip")) {
      body = &file.gzip;
      coding = "gzip";
    }
    http::response<http::span_body<const char>> res{
        full ? http::status::service_unavailable : http::status::ok,
        req.version()};
    common_headers(res);
    res.set(http::field::content_type, file.type);
    if (coding != nullptr) res.set(http::field::content_encoding, coding);
    if (full) {
      res.set(http::field::retry_after, "60");
      res.set(http::field::cache_control, "no-store");
    } else {
      validators(res, file);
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
  static void validators(http::response<Body>& res, const PageFile& file) {
    res.set(http::field::etag, file.etag);
    res.set(http::field::last_modified, file.last_modified);
    res.set(http::field::vary, "Accept-Encoding");
  }

  // If-None-Match names this file's tag (or any); without it,
  // If-Modified-Since is the file's own time.
  static bool still_fresh(const http::request<http::empty_body>& req,
                          const PageFile& file) {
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
    open_player(stream_.release_socket(), server_, std::move(count_),
                std::move(req));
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

}  // namespace

void serve_http(tcp::socket socket, Server& server, ConnectionCount count) {
  auto session = std::make_shared<HttpSession>(std::move(socket), server,
                                               std::move(count));
  server.track(session);
  session->start();
}

}  // namespace kep::web
