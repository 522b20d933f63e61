#include "screen/browser_terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kep {
namespace {

// A page that hands out one chunk of keys per wait, as the emulator sends
// one message per key or paste, and records what it was given.
class FakePage : public BrowserPage {
 public:
  void write(std::string_view bytes) override { written.append(bytes); }
  bool wait() override {
    ++waits;
    if (chunks.empty()) return false;
    ready += chunks.front();
    chunks.pop_front();
    return true;
  }
  std::string take_keys() override { return std::exchange(ready, ""); }
  TerminalSize size() override { return terminal_size; }

  std::deque<std::string> chunks;
  std::string ready;
  std::string written;
  TerminalSize terminal_size{24, 80};
  int waits = 0;
};

TEST(BrowserTerminal, TurnsTheEmulatorsBytesIntoKeys) {
  const struct {
    std::string bytes;
    std::vector<Key> keys;
  } kCases[] = {
      {"1\r", {{KeyKind::kCharacter, '1'}, {KeyKind::kEnter, 0}}},
      {"\n", {{KeyKind::kEnter, 0}}},
      {"\x7f\b\x1b[3~",
       {{KeyKind::kErase, 0}, {KeyKind::kErase, 0}, {KeyKind::kErase, 0}}},
      {"\x1b[A\x1b[B\x1bOA\x1bOB",
       {{KeyKind::kLineUp, 0},
        {KeyKind::kLineDown, 0},
        {KeyKind::kLineUp, 0},
        {KeyKind::kLineDown, 0}}},
      {"\x1b[5~\x1b[6~", {{KeyKind::kPageUp, 0}, {KeyKind::kPageDown, 0}}},
      // The number pad in application mode: 0, 9, Enter, "*".
      {"\x1bOp\x1bOy\x1bOM\x1bOj",
       {{KeyKind::kCharacter, '0'},
        {KeyKind::kCharacter, '9'},
        {KeyKind::kEnter, 0},
        {KeyKind::kCharacter, '*'}}},
      {"\x0c", {{KeyKind::kRedraw, 0}}},
      {"\x03", {{KeyKind::kStopSignal, SIGINT}}},
      {"\x1c", {{KeyKind::kStopSignal, SIGQUIT}}},
      // No job control in a page: Ctrl-Z is a key like any other.
      {"\x1a", {{KeyKind::kCharacter, 0x1a}}},
      // Function keys, Alt and a key, a lone Esc: other keys, whole.
      {"\x1b[15~2", {{KeyKind::kOther, 0}, {KeyKind::kCharacter, '2'}}},
      {"\x1b[1;5A", {{KeyKind::kOther, 0}}},
      {"\x1bx", {{KeyKind::kOther, 0}}},
      {"\x1b", {{KeyKind::kOther, 0}}},
      {"\x1b[", {{KeyKind::kOther, 0}}},
      {"\xc3\xa9", {{KeyKind::kCharacter, 0xc3}, {KeyKind::kCharacter, 0xa9}}},
  };
  for (const auto& c : kCases) {
    FakePage page;
    page.chunks = {c.bytes};
    BrowserTerminal terminal(page);
    terminal.start();
    for (const Key& want : c.keys) {
      const Key got = terminal.read_key();
      EXPECT_EQ(got.kind, want.kind) << testing::PrintToString(c.bytes);
      EXPECT_EQ(got.value, want.value) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(terminal.read_key().kind, KeyKind::kEndOfInput)
        << testing::PrintToString(c.bytes);
  }
}

TEST(BrowserTerminal, WaitsForThePageAndFollowsItsSize) {
  FakePage page;
  page.chunks = {"", "7"};
  BrowserTerminal terminal(page);
  terminal.start();
  EXPECT_EQ(terminal.poll_event().kind, KeyKind::kNone);
  EXPECT_EQ(terminal.read_key().value, '7');
  EXPECT_EQ(page.waits, 2);  // no key in the first message: it waits again
  page.terminal_size = {12, 40};
  EXPECT_EQ(terminal.poll_event().kind, KeyKind::kResized);
  EXPECT_EQ(terminal.size().lines, 12);
  EXPECT_EQ(terminal.size().columns, 40);
  page.terminal_size = {40, 80};
  page.chunks = {"1"};
  EXPECT_EQ(terminal.read_key().kind, KeyKind::kResized);
  EXPECT_EQ(terminal.read_key().value, '1');
  // Once the page is gone, every read says so.
  EXPECT_EQ(terminal.read_key().kind, KeyKind::kEndOfInput);
  EXPECT_EQ(terminal.read_key().kind, KeyKind::kEndOfInput);
}

TEST(BrowserTerminal, WritesOnlyTheLinesThatChanged) {
  FakePage page;
  page.terminal_size = {3, 10};
  BrowserTerminal terminal(page);
  terminal.start();
  EXPECT_EQ(page.written, "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J\x1b[?25l");
  Frame frame{{"TITLE     ", "          ", "> _       "}, {3, 3}};
  page.written.clear();
  terminal.present(frame, false);
  // A first frame after start: every line, then the cursor on the input.
  EXPECT_EQ(page.written,
            "\x1b[0m\x1b[H\x1b[2J\x1b[1;1HTITLE     \x1b[3;1H> _       "
            "\x1b[3;3H\x1b[?25h");
  frame.rows[2] = "> 2       ";
  frame.cursor = {};
  page.written.clear();
  terminal.present(frame, false);
  EXPECT_EQ(page.written, "\x1b[3;1H> 2       \x1b[?25l");
  page.written.clear();
  terminal.present(frame, true);  // a repaint: every line again
  EXPECT_EQ(page.written,
            "\x1b[0m\x1b[H\x1b[2J\x1b[1;1HTITLE     \x1b[3;1H> 2       "
            "\x1b[?25l");
  page.written.clear();
  terminal.end();
  EXPECT_EQ(page.written, "\x1b[0m\x1b[?25h\x1b[?1049l");
}

}  // namespace
}  // namespace kep
