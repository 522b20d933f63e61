// Display and accept on a real (or fake) terminal.
#include "screen/terminal_screen_layer.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>

#include "base/run_stop.h"
#include "screen/view.h"

namespace kep {

namespace {

// "INT", "USR1", ...; nullptr for a number with no name. glibc names every
// signal; the browser's C library has no such call, and only the page's
// Ctrl-C and Ctrl-\ reach the game there.
const char* signal_abbreviation(int signal_number) {
#ifdef __GLIBC__
  return sigabbrev_np(signal_number);
#else
  switch (signal_number) {
    case SIGINT: return "INT";
    case SIGQUIT: return "QUIT";
    case SIGTERM: return "TERM";
  }
  return nullptr;
#endif
}

}  // namespace

std::string signal_report(int signal_number) {
  if (signal_number == SIGHUP) return "stopped by SIGHUP: the terminal hung up";
  const char* name = signal_abbreviation(signal_number);
  if (name != nullptr) return std::string("stopped by SIG") + name;
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)
    return "stopped by SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  return "stopped by signal " + std::to_string(signal_number);
}

namespace {

// Ends the run for a stop signal N (status 128+N) or the end of input
// (status 1). REQUIRES: event.kind is kStopSignal or kEndOfInput.
[[noreturn]] void end_run(const Key& event) {
  if (event.kind == KeyKind::kStopSignal)
    stop_run(128 + event.value, StatusCode::kStopped,
             signal_report(event.value));
  stop_run(1, StatusCode::kUnavailable, "end of input: the terminal is gone");
}

// A page and About are read from their top. On the title and the menus the
// banner above is a picture: where the screen does not fit, they open with
// their entries and the input cell in view.
bool opens_at_input(ScreenId screen) {
  return screen == ScreenId::kTitleScreen ||
         screen == ScreenId::kMainMenuScreen ||
         screen == ScreenId::kEpisodeScreenLocked ||
         screen == ScreenId::kEpisodeScreenUnlocked;
}

}  // namespace

void TerminalScreenLayer::display(ScreenId screen) {
  start_once();
  draw(screen);
  present();
}

void TerminalScreenLayer::accept(ScreenId screen, GameState& ws) {
  start_once();
  ScreenDefinition& definition = screens_[screen];
  // 1. Copy-in.
  definition.copy_in(ws);
  // 2. Draw.
  draw(screen);
  // 3. Read the input field; a screen without one does not wait.
  if (definition.has_input()) {
    read_input(definition);
  } else {
    present();
  }
  // 4. Copy-out.
  definition.copy_out(ws);
}

void TerminalScreenLayer::before_command() {
  if (started_) terminal_.lend_for_output();
}

void TerminalScreenLayer::after_command() {
  if (!started_) return;
  for (;;) {
    const Key event = terminal_.poll_event();
    switch (event.kind) {
      case KeyKind::kStopSignal:
      case KeyKind::kEndOfInput: end_run(event);
      case KeyKind::kSuspend: terminal_.suspend(); [[fallthrough]];
      case KeyKind::kResized:
      case KeyKind::kResumed:
        // The screen the player last saw, until the next one is drawn.
        redraw();
        break;
      default: return;
    }
  }
}

void TerminalScreenLayer::start_once() {
  if (started_) return;
  started_ = true;
  terminal_.start();
}

void TerminalScreenLayer::draw(ScreenId screen) {
  Drawing drawing = draw_screen(screens_[screen], grid_);
  screen_ = screen;
  if (drawing.cleared) {
    // A new screen: show it from its top, and repaint every cell, whatever
    // was written to the terminal since the last present.
    repaint_ = true;
    top_ = 1;
  }
  input_ = drawing.input;
  // The first screen with an input cell drawn on the cleared terminal
  // decides where it opens; a refused entry, accepted again, stays where
  // the player left it.
  if (drawing.cleared) {
    first_draw_ = true;
  } else if (first_draw_ && input_.line != 0) {
    if (opens_at_input(screen)) show_input();
    first_draw_ = false;
  }
}

void TerminalScreenLayer::read_input(ScreenDefinition& screen) {
  const bool digit = screen.input_item().field_class == FieldClass::kDigits;
  bool typed = false;  // a key changed the field during this accept
  present();
  for (;;) {
    Key key = terminal_.read_key();
    const int page = page_rows(terminal_.size().lines);
    switch (key.kind) {
      // Keys that fill or empty the field.
      case KeyKind::kCharacter:
      case KeyKind::kErase:
        if (type_key(screen, key)) typed = true;
        break;
      case KeyKind::kEnter:
        // A digit left from an earlier accept is shown, but Enter alone
        // does not choose it again: the field empties and delivers 0, which
        // every caller refuses, so a stray Enter never repeats an old choice
        // or turns a page.
        if (digit && !typed) screen.set_input(' ');
        input_ = {};
        return;
      // Keys that scroll.
      case KeyKind::kLineUp: scroll(-1); break;
      case KeyKind::kLineDown: scroll(1); break;
      case KeyKind::kPageUp: scroll(-page); break;
      case KeyKind::kPageDown: scroll(page); break;
      case KeyKind::kOther:
      case KeyKind::kNone: break;
      // Events of the terminal and the run.
      case KeyKind::kSuspend: terminal_.suspend(); [[fallthrough]];
      case KeyKind::kResized:
      case KeyKind::kResumed:
      case KeyKind::kRedraw: redraw(); break;
      case KeyKind::kStopSignal:
      case KeyKind::kEndOfInput: end_run(key);
    }
  }
}

bool TerminalScreenLayer::type_key(ScreenDefinition& screen, const Key& key) {
  if (key.kind == KeyKind::kErase) {
    fill_input(screen, ' ');
    return true;
  }
  const bool digit = screen.input_item().field_class == FieldClass::kDigits;
  if (digit ? key.value >= '0' && key.value <= '9'
            : key.value >= 0x20 && key.value <= 0x7e) {
    fill_input(screen, static_cast<char>(key.value));
    return true;
  }
  // A key the field refuses still shows where to type.
  const int top = top_;
  show_input();
  if (top_ != top) present();
  return false;
}

void TerminalScreenLayer::fill_input(ScreenDefinition& screen, char c) {
  screen.set_input(c);
  grid_.put(input_.line, input_.column, c);
  show_input();
  present();
}

void TerminalScreenLayer::present() {
  const TerminalSize size = terminal_.size();
  const View view(grid_, input_, size);
  top_ = clamp_top(view.rows(), size.lines, top_);
  Frame frame = show(grid_, view, size, top_);
  const Window shown = window_at(view.rows(), size.lines, top_);
  if (shown.first <= shown.last) anchor_ = view.row(shown.first).first;
  input_shown_ = frame.cursor.line != 0;
  // The title asks only for Enter. Laid out whole (80 columns, all its
  // lines) its input cell stands at the foot of the screen, where a typed
  // key shows. Folded or wrapped for a smaller terminal, that cell is a
  // spot in a corner with nothing to say a field is there: the key is taken
  // but not shown, and the cursor is hidden.
  const bool laid_out = size.columns >= kScreenColumns &&
                        size.lines >= std::max(grid_.extent(), input_.line);
  if (screen_ == ScreenId::kTitleScreen && !laid_out &&
      frame.cursor.line != 0) {
    frame.rows[static_cast<std::size_t>(frame.cursor.line - 1)]
              [static_cast<std::size_t>(frame.cursor.column - 1)] = ' ';
    frame.cursor = {};
  }
  terminal_.present(frame, repaint_);
  repaint_ = false;
}

void TerminalScreenLayer::show_input() {
  const TerminalSize size = terminal_.size();
  const View view(grid_, input_, size);
  if (view.input().line != 0)
    top_ = reveal(view.rows(), size.lines, top_, view.input().line);
}

void TerminalScreenLayer::scroll(int rows) {
  const TerminalSize size = terminal_.size();
  top_ = scroll_by(View(grid_, input_, size).rows(), size.lines, top_, rows);
  present();
}

void TerminalScreenLayer::redraw() {
  follow_resize();
  repaint_ = true;
  present();
}

void TerminalScreenLayer::follow_resize() {
  // The same screen in another shape: the row that was at the top stays
  // there, and the input cell stays in view if it was.
  const TerminalSize size = terminal_.size();
  const View view(grid_, input_, size);
  top_ = clamp_top(view.rows(), size.lines, view.row_of(anchor_));
  if (input_shown_ && view.input().line != 0)
    top_ = reveal(view.rows(), size.lines, top_, view.input().line);
}

}  // namespace kep
