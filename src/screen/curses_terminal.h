// The real terminal: ncurses on the controlling terminal, /dev/tty, so that
// standard output stays free for the trace lines (`kep > trace.log` plays
// normally). A process without one (su -c, setsid) plays on the terminal
// that its standard input, else its standard output, is; there Ctrl-Z does
// nothing (no job control) and the game turns Ctrl-C and Ctrl-backslash
// into their signals itself. The only file of Kep that includes the curses
// headers is curses_terminal.cc.
//
// Input is read in cbreak mode with keypad decoding, so Ctrl-C and
// Ctrl-backslash still raise their signals. start() installs the handlers of
// base/signals.h, which only record and wake the reading loop; read_key()
// and poll_event() turn the records into events:
//   a stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, ...)
//                            kStopSignal
//   SIGTSTP                  kSuspend; so is the suspend key (Ctrl-Z), which
//                            the terminal hands over as a byte while the
//                            game runs (see start())
//   SIGWINCH                 kResized, after taking the new size
//   SIGCONT                  kResumed, after taking the terminal modes again
// Ctrl-L is kRedraw. The number pad's Enter and digits are Enter and
// digits in either of its modes (see keypad_keys()). A terminal that hangs
// up or whose reads keep failing gives kEndOfInput instead of waiting or
// spinning.
//
// Every end gives the terminal back (modes, primary screen or a cleared one
// when the terminal has no alternate screen, cursor) and throws away the
// keys typed but not read, so that none reaches the shell. suspend() does
// the same, then stops the whole process group, so that a parent sharing it
// (make, sh -c) stops too and its shell takes the terminal.
//
// When standard output is this terminal, the trace's commands write their
// lines into it between two screens: lend_for_output() turns line feeds
// into a new line at column 1 and keeps the lines in a scrolling region of
// the bottom two lines; present() puts everything back and redraws.
#ifndef KEP_SCREEN_CURSES_TERMINAL_H_
#define KEP_SCREEN_CURSES_TERMINAL_H_

#include <termios.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "screen/terminal.h"

namespace kep {

class CursesTerminal : public Terminal {
 public:
  /// `device`: the terminal to draw on and read from.
  explicit CursesTerminal(std::string device = "/dev/tty")
      : device_(std::move(device)) {}
  ~CursesTerminal() override { end(); }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  /// Fails (stop_run, status 1) when neither the device nor the terminal of
  /// standard input or output can be opened, the
  /// terminal type is unknown, or it cannot move the cursor; nothing is
  /// drawn then.
  void start() override;
  void end() override;
  TerminalSize size() const override;
  void present(const Frame& frame, bool repaint) override;
  Key read_key() override;
  Key poll_event() override;
  void suspend() override;
  void lend_for_output() override;

 private:
  // The steps of start(); each ends the run (RunStop) on a failure.
  /// Opens the terminal into fd_; returns the name reports give it.
  std::string open_device();
  /// Checks that the terminal's type is known and moves the cursor;
  /// returns the bytes that give the terminal back.
  std::string check_type();
  /// Keeps the shell's modes for a fault to restore with `leave`, and
  /// decides the suspend key.
  void keep_shell_modes(const std::string& leave);
  /// Turns the suspend key, and off our own terminal the interrupt and quit
  /// keys, into bytes the game reads.
  void take_signal_keys();
  void take_size();
  void close_device();
  void take_back();    // ends a lend_for_output()
  Key signal_event();  // the events that signals recorded, or kNone
  /// What gives the terminal back besides its modes, on one of `rows`
  /// lines.
  std::string leave_bytes(int rows) const;
  /// The terminal's string capability `name` ("" when it has none);
  /// "csr" and "cup" take the two parameters.
  std::string capability_string(const char* name, int first = 0,
                                int second = 0) const;
  void write_all(const std::string& bytes);
  /// Makes every key of the number pad that sends an escape sequence
  /// decode to a key code, and fills keypad_ with their meanings.
  void keypad_keys();
  Key translate(int ch) const;
  /// When `ch` is the interrupt or quit key that the game reads as a byte
  /// (see start()), raises its signal and says so.
  bool raise_signal_key(int ch) const;

  std::string device_;
  int fd_ = -1;
  std::FILE* file_ = nullptr;
  void* screen_ = nullptr;  // the curses SCREEN
  bool input_ended_ = false;
  int empty_reads_ = 0;  // reads that found the terminal readable but no key
  bool stdout_is_terminal_ = false;
  bool lent_ = false;        // between lend_for_output() and take_back()
  termios program_modes_{};  // the modes to take back after a lend
  termios shell_modes_{};    // the modes a fault gives back
  bool have_shell_modes_ = false;
  bool controlling_ = true;    // fd_ is our controlling terminal
  int suspend_key_ = -1;       // the byte that suspends (Ctrl-Z); -1: none
  int interrupt_key_ = -1;     // Ctrl-C read as a byte; -1: a signal
  int quit_key_ = -1;          // Ctrl-backslash read as a byte; -1: a signal
  std::deque<int> typed_;      // keys read early by poll_event()
  std::map<int, int> keypad_;  // key code of a number-pad key -> its byte
};

}  // namespace kep

#endif  // KEP_SCREEN_CURSES_TERMINAL_H_
