// The process's signals while the game holds the terminal. The handlers only
// record what came and wake whoever waits (the reading loop of an accept, or
// the wait for a trace command); the game acts on the record at those two
// safe points, never inside a handler:
//
//   SIGTSTP                    a suspend request (Ctrl-Z)
//   SIGWINCH                   a resize
//   SIGCONT                    a resume after a stop the game did not ask for
//   every other signal whose   a stop signal: the run ends with 128+N once
//   default action ends the    the game reaches a safe point (the first one
//   process: SIGINT, SIGTERM,  counts). A signal that was ignored when the
//   SIGHUP, SIGQUIT, SIGUSR1,  handlers went in stays ignored, as under nohup
//   SIGALRM, SIGPIPE, ...      or a parent that ignores SIGPIPE
//   SIGSEGV, SIGBUS, SIGFPE,   a fault: nothing can be acted on later, so the
//   SIGILL, SIGABRT, SIGSYS,   handler ends the running trace command (see
//   SIGTRAP                    set_running_child), gives the terminal back
//                              at once (see set_fault_restore), and the
//                              default action follows
//
// SIGTTIN and SIGTTOU keep their default action: a game put in the background
// stops when it touches the terminal, and `fg` brings it back.
#ifndef KEP_BASE_SIGNALS_H_
#define KEP_BASE_SIGNALS_H_

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace kep {

/// Puts the handlers in and clears every record. Safe to call again: a
/// second call only clears the records.
void install_signal_handlers();
/// Puts back the dispositions that were there before install and clears
/// every record.
void restore_signal_handlers();

/// A descriptor that turns readable when a handler has run; -1 when no pipe
/// could be made (then waits must poll with a time limit).
int signal_wake_fd();
/// Empties the wake descriptor; the records stay.
void drain_signal_wake();

/// The first stop signal that came, or 0. It stays set: the run is ending.
int pending_stop_signal();
/// Each returns whether its event came since the last call, and clears it.
bool take_suspend_request();
bool take_resize();
bool take_resume();

/// In a child that shares the game's memory and has every signal blocked
/// (the trace's spawn, before it starts the command): every disposition
/// install_signal_handlers() set goes back to the default, so no handler of
/// the game runs in the child once it unblocks. Async-signal-safe.
void reset_signal_handlers_in_child();

/// The command the game now waits for (0: none). A fault ends it with
/// SIGKILL before the terminal is given back, so no command outlives a game
/// that died. Set it before the child can run unwaited for, clear it before
/// the child is reaped (its id may then be reused).
void set_running_child(pid_t child);

/// What a fault does to the terminal before the process dies: writes
/// `bytes` to `fd` (leave full-screen mode, show the cursor), sets the
/// terminal modes `modes` and throws away unread input. Only async-signal-safe
/// calls are made. `bytes` is cut at 255 characters. Call it before
/// install_signal_handlers() and before the terminal's modes change, so a
/// fault at any moment after finds what to give back; call it again when
/// the bytes change (a resize): a fault meanwhile finds the old or the new.
void set_fault_restore(int fd, const termios& modes, const char* bytes,
                       std::size_t length);
/// Nothing to give back any more (the terminal was given back normally).
void clear_fault_restore();

}  // namespace kep

#endif  // KEP_BASE_SIGNALS_H_
