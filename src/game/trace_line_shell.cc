/*
 * Works out the text a shell's echo would print for a command line and hands it to the sink,
 * returning status 0 for every command.
 */
#include "game/trace_line_shell.h"

namespace kep {

std::string echoed_line(std::string_view command) {
  std::string line;
  bool first_word = true;
  std::size_t at = 0;
  for (;;) {
    while (at < command.size() && (command[at] == ' ' || command[at] == '\t'))
      ++at;
    // Only blanks are left here, so trailing padding adds nothing, and a bare or all-blank command
    // gives an empty string.
    if (at == command.size()) return line;
    const std::size_t start = at;
    while (at < command.size() && command[at] != ' ' && command[at] != '\t')
      ++at;
    if (first_word) {
      first_word = false;  // the command word, "echo"
      continue;
    }
    if (!line.empty()) line += ' ';
    line.append(command.substr(start, at - start));
  }
}

int TraceLineShell::system(const char* command, std::size_t length) {
  sink_(echoed_line(std::string_view(command, length)));
  return 0;
}

}  // namespace kep
