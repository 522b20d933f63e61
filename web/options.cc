/*
 * Turns kep-web's arguments into an Options, built in a local copy that reaches the caller only
 * when every argument is accepted. An argument is --help, --version, the one story folder, or a
 * known option. name_and_value splits each option into its name and value, whether written
 * "--name=VALUE" or as two arguments. set_option then checks the value and stores it. The
 * whole-number options come from the kNumerics table through pointers to members, so each one
 * shares the same parsing and message. Every failure is a kUsage status whose report echoes the
 * offending text through printable.
 */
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

Status usage(std::string detail) {
  return Status::error(StatusCode::kUsage, "", std::move(detail));
}

// The options that take a whole number, and its bounds.
struct Numeric {
  const char* name;
  // The member of Options this option sets, written through with .* once the value is in bounds.
  int Options::*value;
  int low, high;
};
// The bounds let --port take 0, a free port, but need at least one player; --grace 0 is allowed.
constexpr Numeric kNumerics[] = {
    {"--port", &Options::port, 0, 65535},
    {"--max-players", &Options::max_players, 1, 10000},
    {"--grace", &Options::grace_seconds, 0, 3600},
};

const Numeric* numeric(const std::string& name) {
  for (const Numeric& n : kNumerics)
    if (name == n.name) return &n;
  return nullptr;
}

// --help and --version are matched whole in parse_options, so "--help=x" is reported as an unknown
// option.
bool known(const std::string& name) {
  return name == "--bind" || name == "--idle" || name == "--host" ||
         numeric(name) != nullptr;
}

// A whole decimal number from `low` to `high`.
std::optional<int> number(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign "+" and no spaces, and reports overflow as an error. The at != end
  // test refuses "80x", and the bounds refuse "65536".
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end || value < low ||
      value > high)
    return std::nullopt;
  return value;
}

// The option at args[i] as its name and value: "--name=VALUE", or
// "--name" and the argument after it (i then moves past that).
Status name_and_value(const std::vector<std::string>& args, std::size_t& i,
                      std::string& name, std::string& value) {
  const std::string& a = args[i];
  const auto eq = a.find('=');
  // With no '=' the name is the whole argument; "--bind=" gives an empty value, which set_option
  // refuses.
  name = a.substr(0, eq);
  if (!known(name)) return usage("unknown option '" + printable(name) + "'");
  if (eq != std::string::npos) {
    value = a.substr(eq + 1);
  } else if (i + 1 == args.size()) {
    return usage(name + " needs a value");
  } else {
    // The next argument is taken even when it starts with "--", so "--bind --port" binds to
    // "--port".
    value = args[++i];
  }
  return {};
}

// Minutes, a fraction allowed (0.5 is half a minute).
Status set_idle(const std::string& value, Options& o) {
  char* end = nullptr;
  // strtod also reads "inf" and "nan", which isfinite refuses. *end refuses "1m", and "0.5" is
  // kept as half a minute.
  const double minutes = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || !std::isfinite(minutes) ||
      minutes <= 0 || minutes > 24 * 60)
    return usage("--idle takes minutes, more than 0 and at most 1440, not '" +
                 printable(value) + "'");
  o.idle_minutes = minutes;
  return {};
}

// One option, known to be one of kep-web's, with its value.
Status set_option(const std::string& name, const std::string& value,
                  Options& o) {
  if (name == "--bind") {
    if (value.empty()) return usage("--bind needs an address");
    o.bind = value;
  } else if (name == "--host") {
    // Refuses any value holding a slash, an at sign or a space, as in "evil.test/x". Each accepted
    // --host is appended, so repeats add up.
    if (value.empty() || value.find_first_of("/@ ") != std::string::npos)
      return usage("--host takes a host name or address, not '" +
                   printable(value) + "'");
    o.hosts.push_back(value);
  } else if (name == "--idle") {
    return set_idle(value, o);
  } else if (const Numeric* n = numeric(name)) {
    auto v = number(value, n->low, n->high);
    if (!v)
      return usage(name + " takes a whole number from " +
                   std::to_string(n->low) + " to " + std::to_string(n->high) +
                   ", not '" + printable(value) + "'");
    // Every other option overwrites an earlier one, so "--port 1 --port 2" leaves 2.
    o.*(n->value) = *v;
  }
  return {};
}

}  // namespace

Status parse_options(const std::vector<std::string>& args, Options& options) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a.rfind("--", 0) != 0) {
      if (o.dir)
        return usage("only one story folder, not also '" + printable(a) + "'");
      o.dir = a;
    } else {
      std::string name, value;
      Status s = name_and_value(args, i, name, value);
      // The value is checked only when the name was known and a value was found.
      if (s.ok()) s = set_option(name, value, o);
      if (!s.ok()) return s;
    }
  }
  options = std::move(o);
  return {};
}

}  // namespace kep::web
