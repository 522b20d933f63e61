#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/text.h"

namespace kep::web {

const char* const kUsageLine =
    "Usage: kep-web [--bind ADDR] [--port N] [--max-players N] "
    "[--idle MINUTES] [--grace SECONDS] [--host NAME]... [DIR]\n";

const char* const kHelp =
    "Serves the story in DIR to web browsers: a page with a terminal, and\n"
    "for each visitor one game of kep in a pseudo-terminal of its own.\n"
    "The story is the one kep DIR plays: DIR's own story files, else those\n"
    "in DIR/data; without DIR, ./data when it holds a story, otherwise the\n"
    "story installed with kep.\n"
    "\n"
    "  --bind ADDR        the address to listen on (default 127.0.0.1: this\n"
    "                     machine only; 0.0.0.0 or :: serves everyone)\n"
    "  --port N           the TCP port (default 8080; 0 picks a free one)\n"
    "  --max-players N    games at once (default 64); the next visitor is\n"
    "                     told the server is full\n"
    "  --idle MINUTES     a game with no key for this long ends (default 15;\n"
    "                     a fraction allowed: 0.5 is 30 seconds)\n"
    "  --grace SECONDS    a game whose page lost its connection (a reload, a\n"
    "                     phone that put the tab away) waits this long for\n"
    "                     the page to come back (default 120; 0: it ends)\n"
    "  --host NAME        also answer to NAME (a host name or address players\n"
    "                     use); without it only this machine's loopback names\n"
    "                     and the --bind address are answered; repeatable\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "See kep-web(6).\n";

std::string printable(std::string_view text) { return tools::printable(text); }

namespace {

// A whole decimal number from `low` to `high`.
std::optional<int> number(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end || value < low ||
      value > high)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args,
                                     std::string& problem) {
  Options o;
  struct Numeric {
    const char* name;
    int* value;
    int low, high;
  } numerics[] = {{"--port", &o.port, 0, 65535},
                  {"--max-players", &o.max_players, 1, 10000},
                  {"--grace", &o.grace_seconds, 0, 3600}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    // --name VALUE or --name=VALUE
    std::string name = a, value;
    bool has_value = false;
    if (a.rfind("--", 0) == 0) {
      if (auto eq = a.find('='); eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        has_value = true;
      }
    } else {
      if (o.dir) {
        problem = "only one story folder, not also '" + printable(a) + "'";
        return std::nullopt;
      }
      o.dir = a;
      continue;
    }
    bool known = name == "--bind" || name == "--idle" || name == "--host";
    for (const Numeric& n : numerics) known = known || name == n.name;
    if (!known) {
      problem = "unknown option '" + printable(name) + "'";
      return std::nullopt;
    }
    if (!has_value) {
      if (i + 1 == args.size()) {
        problem = name + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (name == "--bind") {
      if (value.empty()) {
        problem = "--bind needs an address";
        return std::nullopt;
      }
      o.bind = value;
      continue;
    }
    if (name == "--host") {
      if (value.empty() || value.find_first_of("/@ ") != std::string::npos) {
        problem = "--host takes a host name or address, not '" +
                  printable(value) + "'";
        return std::nullopt;
      }
      o.hosts.push_back(value);
      continue;
    }
    if (name == "--idle") {
      // Minutes, a fraction allowed (0.5 is half a minute).
      char* end = nullptr;
      const double minutes = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(minutes) ||
          minutes <= 0 || minutes > 24 * 60) {
        problem = "--idle takes minutes, more than 0 and at most 1440, not '" +
                  printable(value) + "'";
        return std::nullopt;
      }
      o.idle_minutes = minutes;
      continue;
    }
    for (const Numeric& n : numerics) {
      if (name != n.name) continue;
      auto v = number(value, n.low, n.high);
      if (!v) {
        problem = name + " takes a whole number from " + std::to_string(n.low) +
                  " to " + std::to_string(n.high) + ", not '" +
                  printable(value) + "'";
        return std::nullopt;
      }
      *n.value = *v;
    }
  }
  return o;
}

}  // namespace kep::web
