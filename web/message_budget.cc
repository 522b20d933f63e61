// A player's message budget. See message_budget.h.
#include "message_budget.h"

#include <algorithm>

namespace kep::web {

// Refills the bucket for the time since the previous call, capped at the burst: two idle seconds
// give an empty bucket 100 tokens.
bool MessageBudget::allow(double cost) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  tokens_ = std::min(kMessageBurst, tokens_ + seconds * kMessagesPerSecond);
  // last_ has already moved on, so a refused message's elapsed time is not counted twice.
  if (tokens_ < cost) return false;
  tokens_ -= cost;
  return true;
}

}  // namespace kep::web
