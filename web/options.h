// kep-web's command line: what it serves, where, and its limits. Parsing is
// a pure function so the table of good and bad command lines is a unit test.
#ifndef KEP_WEB_OPTIONS_H_
#define KEP_WEB_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace kep::web {

struct Options {
  std::string bind = "127.0.0.1";
  int port = 8080;                 // 0: any free port (the tests use it)
  int max_players = 64;            // games at once
  double idle_minutes = 15;        // a game with no key for this long ends
  int grace_seconds = 120;         // a dropped player's game waits this long
  std::optional<std::string> dir;  // the story; none: the game's own rule
  // Host names (or addresses) players may reach the server by, besides the
  // loopback names and the bound address: a public name behind a proxy.
  std::vector<std::string> hosts;
  bool help = false;
  bool version = false;
};

/// The options of `args` (the arguments after the program name), into
/// `options`. kUsage, with the one-line problem as its report, when the
/// command line is not one kep-web takes; `options` is then unchanged.
Status parse_options(const std::vector<std::string>& args, Options& options);

/// `text` as a message may print it: nothing in an argument or a file name
/// can move the cursor, set a title or write the clipboard.
std::string printable(std::string_view text);

extern const char* const kUsageLine;
extern const char* const kHelp;

}  // namespace kep::web

#endif  // KEP_WEB_OPTIONS_H_
