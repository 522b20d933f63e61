// kep-web's lobby: the one owner of the games. It holds the player slots,
// every running game (those played over a connection and those kept for a
// page that dropped, within the resume grace), and the stop: once stopping,
// it seats no one, hands no kept game back, hangs up every game it holds
// and kills what outlives kKillGrace, and says when the last has gone.
// Sessions ask it; none of them decides on its own whether the server stops.
#ifndef KEP_WEB_LOBBY_H_
#define KEP_WEB_LOBBY_H_

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "game_process.h"

namespace kep::web {

using namespace std::chrono_literals;

// A hung-up game that has not ended after kKillGrace is killed.
inline constexpr auto kKillGrace = 2s;

/// Who plays a game: told when it ends.
class GameWatcher {
 public:
  virtual ~GameWatcher() = default;
  /// The game ended with `status` (0-255, as a shell shows it).
  virtual void on_game_exit(int status) = 0;
};

class Lobby {
 public:
  /// `resume_grace` 0: a dropped page's game is never kept.
  Lobby(boost::asio::io_context& io, int max_players,
        std::chrono::seconds resume_grace);
  ~Lobby();

  /// Watches for games that end, until stop() has seen the last go.
  void open();
  bool full() const { return slots_ >= max_players_; }
  bool stopping() const { return stopping_; }
  bool keeps_games() const { return resume_grace_.count() > 0; }

  enum class Seat { kTaken, kFull, kStopping };
  /// A player's slot, for a game about to start. kStopping once stop() has
  /// been called: no new game starts then.
  Seat take_slot();
  void give_back_slot();
  /// Watches `pid` (a game holding a slot): when it ends `watcher` hears
  /// its status and the slot is given back. A game that starts while the
  /// lobby stops is hung up at once.
  void watch_game(int pid, std::weak_ptr<GameWatcher> watcher);
  /// Sends SIGHUP to the game's process group; SIGKILL after kKillGrace.
  void hang_up(int pid);

  /// Keeps `game` (its player's connection gone) for the resume grace under
  /// `token`, for a page of `origin`; then hangs it up. While stopping, the
  /// game is hung up instead.
  void keep_for_resume(const std::string& token, const std::string& origin,
                       GameProcess game);
  /// The game kept under `token` for a page of `origin`, no longer kept;
  /// none when there is no such game (never was, ended, past its grace, or
  /// the lobby stops).
  std::optional<GameProcess> take_kept(const std::string& token,
                                       const std::string& origin);
  /// Notes that the game under `token` is played by `watcher` now; with
  /// none, that it no longer is.
  void attach(const std::string& token, std::weak_ptr<GameWatcher> watcher);
  /// Whether the game under `token` is played over a connection still open.
  bool attached(const std::string& token) const;

  /// Seats no one from now on and hangs up every game; `all_gone` is called
  /// once the last has ended (at once when there is none).
  void stop(std::function<void()> all_gone);

 private:
  struct Game {
    std::weak_ptr<GameWatcher> watcher;
    std::unique_ptr<boost::asio::steady_timer> kill_timer;
  };
  struct Kept {
    std::string origin;
    GameProcess game;
    std::unique_ptr<boost::asio::steady_timer> grace;
  };
  void wait_for_children();
  void reap();
  void forget_kept(int pid);
  void end_kept(const std::string& token);

  boost::asio::io_context& io_;
  const int max_players_;
  const std::chrono::seconds resume_grace_;
  boost::asio::signal_set child_signal_;
  std::unordered_map<int, Game> games_;
  std::unordered_map<std::string, Kept> kept_;
  std::unordered_map<std::string, std::weak_ptr<GameWatcher>> attached_;
  std::function<void()> all_gone_;
  int slots_ = 0;
  bool stopping_ = false;
};

}  // namespace kep::web

#endif  // KEP_WEB_LOBBY_H_
