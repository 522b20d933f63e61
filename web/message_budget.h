// What a player's WebSocket may send: one message at a time of at most
// kMaxMessage bytes (Beast refuses a longer one), and on average at most
// kMessagesPerSecond, with bursts of up to kMessageBurst: a token bucket.
// A ping or a pong is counted too, as kControlFrameCost messages: the page
// sends none (it only answers the server's own, one a half-minute), so a
// peer that floods them runs out after twenty.
#ifndef KEP_WEB_MESSAGE_BUDGET_H_
#define KEP_WEB_MESSAGE_BUDGET_H_

#include <chrono>
#include <cstddef>

namespace kep::web {

inline constexpr std::size_t kMaxMessage = 1024;
inline constexpr double kMessagesPerSecond = 50;
inline constexpr double kMessageBurst = 200;
inline constexpr double kControlFrameCost = 10;

class MessageBudget {
 public:
  /// Takes a message's cost from the budget: true when it fits; false, and
  /// nothing taken, when the peer sends faster than allowed.
  bool allow(double cost = 1);

 private:
  double tokens_ = kMessageBurst;
  std::chrono::steady_clock::time_point last_ =
      std::chrono::steady_clock::now();
};

}  // namespace kep::web

#endif  // KEP_WEB_MESSAGE_BUDGET_H_
