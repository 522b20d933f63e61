/*
 * Owns the game processes by pid, the slot count, the games kept under tokens and which token a
 * live connection plays. Each SIGCHLD wakes reap(), which collects ended children, gives their
 * slots back and tells their watchers; hang_up() sends SIGHUP to a game's group and SIGKILL after
 * kKillGrace. open() must run before any child is reaped; stop() ends kept games, hangs up the
 * rest and calls all_gone once reap() finds none left.
 */
#include "lobby.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace kep::web {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

Lobby::Lobby(asio::io_context& io, int max_players,
             std::chrono::seconds resume_grace)
    : io_(io),
      max_players_(max_players),
      resume_grace_(resume_grace),
      child_signal_(io, SIGCHLD) {}

Lobby::~Lobby() {
  for (auto& [token, kept] : kept_) ::close(kept.game.master);
}

void Lobby::open() { wait_for_children(); }

// SIGCHLD deliveries merge, so one wake may stand for several ended children; reap() collects them
// all before waiting again.
void Lobby::wait_for_children() {
  child_signal_.async_wait([this](error_code ec, int) {
    if (!ec) reap();
  });
}

Lobby::Seat Lobby::take_slot() {
  if (stopping_) return Seat::kStopping;
  if (full()) return Seat::kFull;
  ++slots_;
  return Seat::kTaken;
}

void Lobby::give_back_slot() { --slots_; }

void Lobby::watch_game(int pid, std::weak_ptr<GameWatcher> watcher) {
  games_[pid].watcher = std::move(watcher);
  if (stopping_) hang_up(pid);
}

void Lobby::hang_up(int pid) {
  auto it = games_.find(pid);
  // A second hang-up while the kill timer runs changes nothing, so the SIGKILL deadline never
  // moves; a pid already reaped is ignored.
  if (it == games_.end() || it->second.kill_timer) return;
  kill(-pid, SIGHUP);
  auto timer = std::make_unique<asio::steady_timer>(io_, kKillGrace);
  // If the game is reaped first, erasing its entry destroys this timer, which aborts the wait, so
  // no SIGKILL goes out.
  timer->async_wait([pid](error_code ec) {
    if (!ec) kill(-pid, SIGKILL);
  });
  it->second.kill_timer = std::move(timer);
}

void Lobby::keep_for_resume(const std::string& token, const std::string& origin,
                            GameProcess game) {
  auto timer = std::make_unique<asio::steady_timer>(io_, resume_grace_);
  timer->async_wait([this, token](error_code ec) {
    if (!ec) end_kept(token);
  });
  kept_[token] = Kept{origin, game, std::move(timer)};
  // While stopping, the game is kept only to be ended at once: its pty closes and it is hung up.
  if (stopping_) end_kept(token);
}

// A kept game's grace is over (or the lobby stops): its pty closes and it
// is hung up.
void Lobby::end_kept(const std::string& token) {
  auto it = kept_.find(token);
  if (it == kept_.end()) return;
  const int pid = it->second.game.pid;
  ::close(it->second.game.master);
  kept_.erase(it);
  hang_up(pid);
}

std::optional<GameProcess> Lobby::take_kept(const std::string& token,
                                            const std::string& origin) {
  auto it = kept_.find(token);
  // A wrong origin leaves the game kept, so its own page can still take it within the grace.
  if (it == kept_.end() || it->second.origin != origin || stopping_)
    return std::nullopt;
  GameProcess game = it->second.game;
  kept_.erase(it);  // its grace timer is cancelled as it goes
  return game;
}

void Lobby::attach(const std::string& token,
                   std::weak_ptr<GameWatcher> watcher) {
  if (watcher.expired()) {
    attached_.erase(token);
  } else {
    attached_[token] = std::move(watcher);
  }
}

bool Lobby::attached(const std::string& token) const {
  auto it = attached_.find(token);
  return it != attached_.end() && !it->second.expired();
}

void Lobby::forget_kept(int pid) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->second.game.pid != pid) continue;
    ::close(it->second.game.master);
    kept_.erase(it);
    return;
  }
}

void Lobby::reap() {
  int wait_status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &wait_status, WNOHANG)) > 0) {
    auto it = games_.find(pid);
    if (it == games_.end()) continue;
    // Whatever the game left running in its group goes with it.
    kill(-pid, SIGKILL);
    auto watcher = it->second.watcher.lock();
    games_.erase(it);
    forget_kept(pid);
    --slots_;
    if (watcher) watcher->on_game_exit(status_of(wait_status));
  }
  // Stopping with no game left: the wait is not armed again, and exchange clears all_gone_ before
  // the call so it runs once.
  if (stopping_ && games_.empty()) {
    if (all_gone_) std::exchange(all_gone_, nullptr)();
    return;
  }
  wait_for_children();
}

void Lobby::stop(std::function<void()> all_gone) {
  if (stopping_) return;
  stopping_ = true;
  if (games_.empty()) {
    error_code ec;
    child_signal_.cancel(ec);
    return all_gone();
  }
  all_gone_ = std::move(all_gone);
  // Tokens are copied first because end_kept erases from kept_.
  std::vector<std::string> tokens;
  for (auto& [token, kept] : kept_) tokens.push_back(token);
  for (const std::string& token : tokens) end_kept(token);
  std::vector<int> pids;
  for (auto& [pid, game] : games_) pids.push_back(pid);
  // Killed after the grace at the latest; reap() calls all_gone once the
  // last has gone.
  for (int pid : pids) hang_up(pid);
}

}  // namespace kep::web
