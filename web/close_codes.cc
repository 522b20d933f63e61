// The close frames of a player's WebSocket. See close_codes.h.
#include "close_codes.h"

#include <string>

namespace kep::web {

namespace websocket = boost::beast::websocket;

namespace {

websocket::close_reason frame(int code, const std::string& words) {
  return websocket::close_reason(static_cast<websocket::close_code>(code),
                                 boost::beast::string_view(words));
}

}  // namespace

websocket::close_reason close_reason(const Close& close) {
  return frame(close.code, close.words);
}

websocket::close_reason game_ended(int status) {
  return frame(kGameEndedCode + status, "status " + std::to_string(status));
}

}  // namespace kep::web
