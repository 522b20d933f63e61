// A child process's end as one exit status, the way a shell reports it: the
// status it exited with, 128+N when signal N ended it, and kNoExitStatus
// when the wait status says neither (a child seen stopped or continued).
// The trace's shell gives the game this number as the command's status.
#ifndef KEP_BASE_EXIT_STATUS_H_
#define KEP_BASE_EXIT_STATUS_H_

namespace kep {

/// The status of a child that neither exited nor was ended by a signal: the
/// shell's "command not run".
inline constexpr int kNoExitStatus = 127;

/// The exit status for `wait_status`, a status waitpid() filled in.
int status_of(int wait_status);

}  // namespace kep

#endif  // KEP_BASE_EXIT_STATUS_H_
