// A terminal for tests: keeps the frames it was shown as lines of text, plays
// a script of keys and events, and counts what happened. When the script
// runs out, read_key() reports the end of input, as a closed terminal does.
#ifndef KEP_TESTING_FAKE_TERMINAL_H_
#define KEP_TESTING_FAKE_TERMINAL_H_

#include <deque>
#include <string>
#include <vector>

#include "screen/terminal.h"

namespace kep {

class FakeTerminal : public Terminal {
 public:
  explicit FakeTerminal(TerminalSize size = {40, 80}) : size_(size) {}

  void start() override { ++starts_; }
  void end() override { ++ends_; }
  TerminalSize size() const override { return size_; }
  void present(const Frame& frame, bool repaint) override;
  Key read_key() override;
  /// The front of the script when it is an event (kSuspend, kResized,
  /// kResumed, kStopSignal, kEndOfInput); kNone otherwise.
  Key poll_event() override;
  void suspend() override { ++suspends_; }
  void lend_for_output() override { ++lends_; }

  /// Queues keys: each character of `text` as typed, '\n' as Enter.
  void type(const std::string& text);
  void push(KeyKind kind, int value = 0) { keys_.push_back({kind, value}); }
  /// Queues a resize: from the moment it is read the terminal has `size`.
  void resize(TerminalSize size) {
    push(KeyKind::kResized);
    sizes_.push_back(size);
  }

  /// The terminal's lines as last presented, trailing spaces removed.
  std::string line(int terminal_line) const;

  /// The whole screen as last presented, trailing spaces removed from each
  /// line, one line per row.
  std::string screen() const;

  /// One entry per present, oldest first.
  struct Window {
    Cell cursor;
    std::string first_line;  // the terminal's line 1, trailing spaces removed
    std::string second_line;
    std::string last_line;  // its last line
  };

  TerminalSize size_;
  std::deque<Key> keys_;
  std::deque<TerminalSize> sizes_;   // taken by the queued resizes in turn
  std::vector<std::string> screen_;  // size_.lines strings of size_.columns
  std::vector<Window> windows_;
  Cell cursor_;  // as last presented; line 0 = hidden
  int starts_ = 0;
  int ends_ = 0;
  int presents_ = 0;
  int repaints_ = 0;
  int suspends_ = 0;
  int lends_ = 0;
};

}  // namespace kep

#endif  // KEP_TESTING_FAKE_TERMINAL_H_
