/*
 * Simulates a terminal from a script. present() redraws screen_ at the current size and logs one
 * Window per frame. read_key() and poll_event() take keys from the front of keys_, and each resize
 * key applies the next queued size. line() and screen() read back the last frame without trailing
 * spaces.
 */
#include "testing/fake_terminal.h"

#include <algorithm>

namespace kep {

void FakeTerminal::present(const Frame& frame, bool repaint) {
  // Like a real terminal: as many lines and columns as it has, blanks where
  // the frame has none.
  screen_.assign(static_cast<std::size_t>(size_.lines),
                 std::string(static_cast<std::size_t>(size_.columns), ' '));
  for (std::size_t y = 0; y < screen_.size() && y < frame.rows.size(); ++y)
    screen_[y].replace(0, std::min(screen_[y].size(), frame.rows[y].size()),
                       frame.rows[y], 0, screen_[y].size());
  cursor_ = frame.cursor;
  windows_.push_back({frame.cursor, line(1), line(2), line(size_.lines)});
  ++presents_;
  if (repaint) ++repaints_;
}

Key FakeTerminal::read_key() {
  if (keys_.empty()) return {KeyKind::kEndOfInput, 0};
  Key key = keys_.front();
  keys_.pop_front();
  // A resize key with no queued size leaves the size unchanged.
  if (key.kind == KeyKind::kResized && !sizes_.empty()) {
    size_ = sizes_.front();
    sizes_.pop_front();
  }
  return key;
}

// Ordinary keys stay queued for read_key(); only events are taken here.
Key FakeTerminal::poll_event() {
  if (!keys_.empty()) {
    switch (keys_.front().kind) {
      case KeyKind::kSuspend:
      case KeyKind::kResized:
      case KeyKind::kResumed:
      case KeyKind::kStopSignal:
      case KeyKind::kEndOfInput: return read_key();
      default: break;
    }
  }
  return {KeyKind::kNone, 0};
}

void FakeTerminal::type(const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      push(KeyKind::kEnter);
    } else {
      push(KeyKind::kCharacter, static_cast<unsigned char>(c));
    }
  }
}

std::string FakeTerminal::line(int terminal_line) const {
  if (terminal_line < 1 || terminal_line > static_cast<int>(screen_.size()))
    return "";
  std::string text = screen_[static_cast<std::size_t>(terminal_line - 1)];
  // On an all-space line, find_last_not_of returns npos, and npos + 1 wraps to 0, so the line
  // becomes empty.
  return text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace kep

namespace kep {

std::string FakeTerminal::screen() const {
  std::string all;
  for (int n = 1; n <= static_cast<int>(screen_.size()); ++n)
    all += line(n) + "\n";
  return all;
}

}  // namespace kep
