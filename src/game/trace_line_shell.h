// The shell seam where there is no shell (the published page in a browser):
// each of the trace's command lines is "echo" and a message, so the line the
// shell's echo would write is worked out here and handed to a sink (the
// page's trace panel). Every command "succeeds": its status is 0.
#ifndef KEP_GAME_TRACE_LINE_SHELL_H_
#define KEP_GAME_TRACE_LINE_SHELL_H_

#include <functional>
#include <string>
#include <string_view>

#include "game/shell.h"

namespace kep {

/// The words after the first of a command line, joined by single spaces, as
/// a shell's echo prints them: "echo Found choice   " -> "Found choice".
std::string echoed_line(std::string_view command);

class TraceLineShell : public Shell {
 public:
  using Sink = std::function<void(std::string_view line)>;
  explicit TraceLineShell(Sink sink) : sink_(std::move(sink)) {}
  /// Hands echoed_line() of the command to the sink; returns 0.
  int system(const char* command, std::size_t length) override;

 private:
  Sink sink_;
};

}  // namespace kep

#endif  // KEP_GAME_TRACE_LINE_SHELL_H_
