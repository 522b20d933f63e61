// kep_pty_driver: the terminal game in a pseudo-terminal, driven line by
// line from standard input, so that a test in another language (the
// published page's, in node) can play the same keys through both and
// compare what each shows. Usage: kep_pty_driver DIR LINES COLUMNS
//
//   type HEX     types the bytes HEX stands for           -> ok
//   screen       reads what the game wrote within 20 ms    -> the screen
//   trace        the trace written so far                  -> its lines
//   quit         waits up to 5 s for the game to end       -> its status
//
// Each answer is one line of JSON; the screen as {"lines": [...],
// "cursor": [line, column], "visible": bool}, lines trailing spaces removed.
#include <cstdio>
#include <iostream>
#include <string>

#include "pty_game.h"

namespace {

std::string json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7e) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string lines_json(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (i ? "," : "") + json(lines[i]);
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kep_pty_driver DIR LINES COLUMNS\n";
    return 2;
  }
  kep::e2e::GameOptions options;
  options.directory = argv[1];
  options.lines = std::stoi(argv[2]);
  options.columns = std::stoi(argv[3]);
  kep::e2e::PtyGame game(options);
  for (std::string command; std::getline(std::cin, command);) {
    if (command.rfind("type ", 0) == 0) {
      std::string bytes;
      for (std::size_t i = 5; i + 1 < command.size(); i += 2)
        bytes +=
            static_cast<char>(std::stoi(command.substr(i, 2), nullptr, 16));
      game.type(bytes);
      std::cout << "\"ok\"" << std::endl;
    } else if (command == "screen") {
      game.wait_for([] { return false; }, 0.02);
      std::vector<std::string> lines;
      for (int l = 1; l <= options.lines; ++l) lines.push_back(game.line(l));
      std::cout << "{\"lines\":" << lines_json(lines) << ",\"cursor\":["
                << game.cursor_line() << "," << game.cursor_column()
                << "],\"visible\":"
                << (game.cursor_visible() ? "true" : "false") << "}"
                << std::endl;
    } else if (command == "trace") {
      std::cout << lines_json(kep::e2e::split_lines(game.trace())) << std::endl;
    } else if (command == "quit") {
      const int status = game.wait_exit(5);
      std::cout << "{\"status\":" << status
                << ",\"errors\":" << json(game.errors()) << "}" << std::endl;
    } else {
      std::cout << "{\"unknown\":" << json(command) << "}" << std::endl;
    }
  }
  return 0;
}
