// kep-web: serves the story to web browsers, one game per visitor. See
// server.h for how, and kep-web(6) for the operator's view.
#include <boost/asio/ip/address.hpp>
#include <iostream>

#include "options.h"
#include "server.h"
#include "start_up.h"

#ifndef KEP_VERSION
#define KEP_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "kep-web";

// Refuses to start, in one line: a command line it cannot take (an
// option's, or an address to bind that is none) with the usage and status
// 2, anything else with status 1.
int refuse(const kep::Status& status) {
  std::cerr << kProgram << ": " << kep::web::printable(status.report()) << "\n";
  if (status.code() != kep::StatusCode::kUsage) return 1;
  std::cerr << kep::web::kUsageLine
            << "Try 'kep-web --help' for more information.\n";
  return 2;
}

// Says where the story is served, then serves it until a stop signal.
void serve(kep::web::Server& server) {
  const auto at = server.local_endpoint();
  const std::string host = at.address().is_v6()
                               ? "[" + at.address().to_string() + "]"
                               : at.address().to_string();
  std::cerr << kProgram << ": serving "
            << kep::web::printable(server.config().story_folder)
            << " on http://" << host << ":" << at.port() << "/" << std::endl;
  server.run();
}

}  // namespace

int main(int argc, char** argv) {
  kep::web::Options options;
  if (kep::Status s = kep::web::parse_options({argv + 1, argv + argc}, options);
      !s.ok())
    return refuse(s);
  if (options.help) {
    std::cout << kep::web::kUsageLine << kep::web::kHelp;
    return 0;
  }
  if (options.version) {
    std::cout << kProgram << " " << KEP_VERSION << "\n";
    return 0;
  }

  kep::web::ServerConfig config;
  boost::asio::ip::address address;
  if (kep::Status s = kep::web::configure(options, config, address); !s.ok())
    return refuse(s);
  boost::asio::io_context io(1);
  kep::web::Server server(io, config);
  if (kep::Status s = kep::web::open_server(
          server, {address, static_cast<unsigned short>(options.port)});
      !s.ok())
    return refuse(s);
  serve(server);
  return 0;
}
