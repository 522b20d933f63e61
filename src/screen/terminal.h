// The terminal seam: what the screen layer needs of a real terminal. It
// writes the frame the layer made of the logical grid (screen/view.h) and
// reads keys; the layer decides what the keys mean. The real one is
// CursesTerminal (ncurses on /dev/tty); FakeTerminal keeps the lines it was
// shown and plays a key script for tests.
#ifndef KEP_SCREEN_TERMINAL_H_
#define KEP_SCREEN_TERMINAL_H_

#include "screen/layout.h"
#include "screen/view.h"

namespace kep {

/// What read_key() reports: a key the player pressed, or an event the
/// reading loop must act on (signals arrive this way, as flags the terminal
/// turns into events; their handlers do nothing else).
enum class KeyKind {
  kCharacter,  // value: the byte typed
  kEnter,
  kErase,  // Backspace or Delete
  kLineUp,
  kLineDown,
  kPageUp,
  kPageDown,
  kOther,       // any other key, function keys and escape sequences included
  kRedraw,      // Ctrl-L: the player asks for the screen to be drawn anew
  kResized,     // the terminal changed size; size() has the new one
  kSuspend,     // the player asked to suspend (Ctrl-Z)
  kResumed,     // the process was continued after a stop it did not ask for
  kStopSignal,  // value: the signal that ends the run
  kEndOfInput,  // the terminal is gone: reads fail or see end of file
  kNone,        // poll_event(): nothing is pending
};

struct Key {
  KeyKind kind = KeyKind::kOther;
  int value = 0;
};

/// A full-screen terminal. Abstract so it can be mocked out for tests.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Enters full-screen mode on a blank screen. When that cannot be done
  /// (no terminal, a terminal that cannot move the cursor) the run ends
  /// through stop_run(1, report) with nothing drawn.
  virtual void start() = 0;
  /// Gives the terminal back: primary screen, cursor shown, echo and line
  /// mode restored. Safe to call more than once and before start().
  virtual void end() = 0;

  virtual TerminalSize size() const = 0;

  /// Shows `frame`: its lines from the terminal's top left corner, the
  /// cursor where it says (hidden at line 0). Lines and columns beyond the
  /// terminal's size are dropped. `repaint` redraws every cell, whatever the
  /// terminal is believed to show (after other output or a suspend).
  virtual void present(const Frame& frame, bool repaint) = 0;

  /// Waits for the next key or event.
  virtual Key read_key() = 0;

  /// The next event that came while the game was busy (kSuspend, kResized,
  /// kResumed, kStopSignal, kEndOfInput when the terminal is gone), or
  /// kNone. Never waits and never reads a key:
  /// keys typed meanwhile stay for the next accept.
  virtual Key poll_event() = 0;

  /// A command of the game's is about to write to standard output, which
  /// may be this terminal: when it is, make its lines start at column 1
  /// without moving what the screen shows. The next present() takes the
  /// terminal back and redraws every cell. Nothing changes when standard
  /// output is elsewhere.
  virtual void lend_for_output() = 0;

  /// Gives the terminal back, stops the process until it is continued, then
  /// takes the terminal again. The caller repaints.
  virtual void suspend() = 0;
};

}  // namespace kep

#endif  // KEP_SCREEN_TERMINAL_H_
