// One game in a pseudo-terminal of its own: the game's process is the
// session leader of a new session whose controlling terminal is the pty's
// slave side; kep-web keeps the master side.
//
// The game starts with a small fixed environment (TERM for the page's
// emulator and a PATH for the trace's shell, nothing inherited), in the
// story's folder, as `kep FOLDER` (the game's own choice of story from a
// folder), with standard output (the trace) sent to /dev/null and
// every other descriptor of the server closed. SIGTSTP, SIGTTIN and SIGTTOU
// are ignored, as in a session without job control: Ctrl-Z reaches the game
// as a key and nothing can stop it; Ctrl-C and Ctrl-\ are the signals they
// are in any terminal. No shell stands between the pty and the game.
#ifndef KEP_WEB_GAME_PROCESS_H_
#define KEP_WEB_GAME_PROCESS_H_

#include <sys/types.h>

#include <string>

// The status of a game that ended: status_of().
#include "base/exit_status.h"
#include "base/status.h"

namespace kep::web {

struct GameProcess {
  pid_t pid = -1;   // also the id of its process group
  int master = -1;  // the pty's master side, non-blocking, close-on-exec
};

/// Starts `game FOLDER` in `folder`, the data folder it reads, on a new pty of
/// `cols` x `rows`, into `process`. Fails, "no pseudo-terminal: WHY" with the
/// code of its errno (kUnavailable when the system has none to spare), when
/// no pty or process can be had; `process` is then untouched. A game that
/// cannot be executed writes one line on its terminal and ends with status
/// 127.
Status start_game(const std::string& game, const std::string& folder, int cols,
                  int rows, GameProcess& process);

/// Sets the pty's size; the kernel tells the game with SIGWINCH.
void set_pty_size(int master, int cols, int rows);

}  // namespace kep::web

#endif  // KEP_WEB_GAME_PROCESS_H_
