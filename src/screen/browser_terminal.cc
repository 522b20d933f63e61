// The page's terminal emulator as the game's terminal.
#include "screen/browser_terminal.h"

#include <csignal>

namespace kep {

namespace {

constexpr char kEsc = '\x1b';

// What the emulator is told, as an xterm takes it.
constexpr char kAlternateScreen[] = "\x1b[?1049h";
constexpr char kNormalScreen[] = "\x1b[?1049l";
constexpr char kPlainClear[] = "\x1b[0m\x1b[H\x1b[2J";
constexpr char kCursorShown[] = "\x1b[?25h";
constexpr char kCursorHidden[] = "\x1b[?25l";

std::string move_to(int line, int column) {
  return "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
}

// The key an SS3 sequence (ESC O letter) stands for: the arrows in
// application mode and the number pad in application mode.
Key ss3_key(char letter) {
  switch (letter) {
    case 'A': return {KeyKind::kLineUp, 0};
    case 'B': return {KeyKind::kLineDown, 0};
    case 'M': return {KeyKind::kEnter, 0};
  }
  // j..y: * + , - . / and 0-9, the letter less 0x40.
  if (letter >= 'j' && letter <= 'y')
    return {KeyKind::kCharacter, letter - 0x40};
  return {KeyKind::kOther, 0};
}

// The key a CSI sequence stands for, from its parameters and final byte.
Key csi_key(const std::string& parameters, char final) {
  if (parameters.empty() && final == 'A') return {KeyKind::kLineUp, 0};
  if (parameters.empty() && final == 'B') return {KeyKind::kLineDown, 0};
  if (final == '~') {
    if (parameters == "3") return {KeyKind::kErase, 0};
    if (parameters == "5") return {KeyKind::kPageUp, 0};
    if (parameters == "6") return {KeyKind::kPageDown, 0};
  }
  return {KeyKind::kOther, 0};
}

}  // namespace

void BrowserTerminal::start() {
  if (started_) return;
  started_ = true;
  take_size();
  shown_.clear();
  page_.write(std::string(kAlternateScreen) + kPlainClear + kCursorHidden);
}

void BrowserTerminal::end() {
  if (!started_) return;
  started_ = false;
  page_.write(std::string("\x1b[0m") + kCursorShown + kNormalScreen);
}

void BrowserTerminal::present(const Frame& frame, bool repaint) {
  if (!started_) return;
  std::string bytes;
  const auto lines = static_cast<std::size_t>(size_.lines);
  if (repaint || shown_.size() != lines) {
    bytes += kPlainClear;
    shown_.assign(lines,
                  std::string(static_cast<std::size_t>(size_.columns), ' '));
  }
  // The frame was made for this size; should the page have changed size
  // since, the next present follows it.
  for (std::size_t y = 0; y < lines && y < frame.rows.size(); ++y) {
    std::string row = frame.rows[y];
    row.resize(shown_[y].size(), ' ');
    if (row == shown_[y]) continue;
    bytes += move_to(static_cast<int>(y) + 1, 1);
    bytes += row;
    shown_[y] = std::move(row);
  }
  if (frame.cursor.line != 0) {
    bytes += move_to(frame.cursor.line, frame.cursor.column);
    bytes += kCursorShown;
  } else {
    bytes += kCursorHidden;
  }
  page_.write(bytes);
}

bool BrowserTerminal::take_size() {
  TerminalSize size = page_.size();
  if (size.lines < 1) size.lines = 1;
  if (size.columns < 1) size.columns = 1;
  if (size.lines == size_.lines && size.columns == size_.columns) return false;
  size_ = size;
  return true;
}

Key BrowserTerminal::poll_event() {
  if (take_size()) return {KeyKind::kResized, 0};
  return {KeyKind::kNone, 0};
}

Key BrowserTerminal::read_key() {
  for (;;) {
    if (take_size()) return {KeyKind::kResized, 0};
    if (!pending_.empty()) return next_key();
    for (const char c : page_.take_keys()) pending_.push_back(c);
    if (!pending_.empty()) continue;
    if (ended_ || !page_.wait()) {
      ended_ = true;
      return {KeyKind::kEndOfInput, 0};
    }
  }
}

Key BrowserTerminal::next_key() {
  const char c = pending_.front();
  pending_.pop_front();
  switch (c) {
    case '\r':
    case '\n': return {KeyKind::kEnter, 0};
    case '\x7f':
    case '\b': return {KeyKind::kErase, 0};
    case '\x0c': return {KeyKind::kRedraw, 0};
    case '\x03': return {KeyKind::kStopSignal, SIGINT};
    case '\x1c': return {KeyKind::kStopSignal, SIGQUIT};
    case kEsc: break;
    default: return {KeyKind::kCharacter, static_cast<unsigned char>(c)};
  }
  // An escape sequence arrives whole, in one message of the page: a lone
  // Esc is a key of its own.
  if (pending_.empty()) return {KeyKind::kOther, 0};
  const char kind = pending_.front();
  pending_.pop_front();
  if (kind == 'O') {
    if (pending_.empty()) return {KeyKind::kOther, 0};
    const char letter = pending_.front();
    pending_.pop_front();
    return ss3_key(letter);
  }
  if (kind != '[') return {KeyKind::kOther, 0};  // Alt and a key
  // CSI: parameter and intermediate bytes up to a final byte.
  std::string parameters;
  while (!pending_.empty()) {
    const char b = pending_.front();
    pending_.pop_front();
    if (b >= 0x40 && b <= 0x7e) return csi_key(parameters, b);
    if (parameters.size() < 16) parameters += b;
  }
  return {KeyKind::kOther, 0};
}

}  // namespace kep
