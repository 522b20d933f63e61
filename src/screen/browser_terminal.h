// The terminal of the published page: the page's terminal emulator, reached
// through a BrowserPage. The game's frames go out as the escape sequences the
// emulator takes (an xterm); the keys come back as the bytes it sends for
// them. There is no process around the game in a browser, so nothing here
// is a signal: the page's keys stand for what the terminal's would do.
//
//   bytes from the page             key
//   CR, LF, ESC O M                 kEnter (ESC O M: the number pad's Enter)
//   DEL, BS, ESC [ 3 ~              kErase
//   ESC [ A / ESC O A               kLineUp (normal and application mode)
//   ESC [ B / ESC O B               kLineDown
//   ESC [ 5 ~, ESC [ 6 ~            kPageUp, kPageDown
//   ESC O p .. ESC O y, ESC O j..o  the number pad's 0-9 and * + , - . /
//   Ctrl-L                          kRedraw
//   Ctrl-C, Ctrl-\                  kStopSignal SIGINT, SIGQUIT: the run ends
//                                   as it does in a terminal (130, 131)
//   any other escape sequence       kOther
//   any other byte (Ctrl-Z too)     kCharacter: no job control in a page, so
//                                   the suspend key is a key like the rest
//   the page gone                   kEndOfInput
// A change of the page's size is kResized, from read_key() and poll_event().
#ifndef KEP_SCREEN_BROWSER_TERMINAL_H_
#define KEP_SCREEN_BROWSER_TERMINAL_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "screen/terminal.h"

namespace kep {

/// The page around the game. Abstract so it can be mocked out for tests.
class BrowserPage {
 public:
  virtual ~BrowserPage() = default;
  /// Hands `bytes` to the emulator.
  virtual void write(std::string_view bytes) = 0;
  /// Waits until the player typed or the page changed size; false when the
  /// page is gone and nothing will come.
  virtual bool wait() = 0;
  /// The keys typed since the last call, as terminal bytes; never waits.
  virtual std::string take_keys() = 0;
  /// The emulator's size now.
  virtual TerminalSize size() = 0;
};

class BrowserTerminal : public Terminal {
 public:
  explicit BrowserTerminal(BrowserPage& page) : page_(page) { take_size(); }
  BrowserTerminal(const BrowserTerminal&) = delete;
  BrowserTerminal& operator=(const BrowserTerminal&) = delete;

  /// The alternate screen, cleared; the keys typed before it are kept.
  void start() override;
  /// Back to the emulator's normal screen, cursor shown, plain look.
  void end() override;
  TerminalSize size() const override { return size_; }
  /// Writes the lines that differ from what the emulator shows, or all of
  /// them after a repaint or a change of size.
  void present(const Frame& frame, bool repaint) override;
  Key read_key() override;
  /// kResized when the page changed size; otherwise kNone (keys typed
  /// meanwhile stay for the next accept).
  Key poll_event() override;
  /// The trace never writes to the emulator: nothing to lend.
  void lend_for_output() override {}
  /// Never asked for (no key suspends); nothing to do.
  void suspend() override {}

 private:
  bool take_size();  // whether the page's size changed
  Key next_key();    // the next key of pending_; REQUIRES: !pending_.empty()

  BrowserPage& page_;
  TerminalSize size_;
  bool started_ = false;
  bool ended_ = false;              // the page is gone
  std::deque<char> pending_;        // bytes taken from the page, not yet keys
  std::vector<std::string> shown_;  // the emulator's lines as last written
};

}  // namespace kep

#endif  // KEP_SCREEN_BROWSER_TERMINAL_H_
