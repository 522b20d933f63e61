/*
 * Replays a scripted session against the screens. display() and accept() append to one operation
 * log. accept() also snapshots story pages and feeds the next scripted entry through that screen's
 * definition, which is kept in screens_ for the whole run.
 */
#include "testing/fake_screen_layer.h"

#include "base/run_stop.h"

namespace kep {

void FakeScreenLayer::display(ScreenId screen) {
  operations_.push_back({false, screen});
}

void FakeScreenLayer::accept(ScreenId screen, GameState& ws) {
  operations_.push_back({true, screen});
  // The snapshot is taken before the entry is copied back, so it holds the record as the page was
  // shown.
  if (screen == ScreenId::kStoryScreen) story_screens_.push_back(ws);
  ScreenDefinition& definition = screens_[screen];
  definition.copy_in(ws);
  // Screens without an input field take no entry from the script.
  if (!definition.has_input()) return;
  if (next_entry_ >= entries_.size())
    stop_run(1, StatusCode::kUnavailable, "end of input");
  // The entry reaches the record only through set_input and copy_out, the same path a terminal
  // entry takes.
  definition.set_input(entries_[next_entry_++]);
  definition.copy_out(ws);
}

std::vector<std::string> FakeScreenLayer::log() const {
  std::vector<std::string> lines;
  for (const Operation& op : operations_)
    lines.push_back(std::string(op.accept ? "accept " : "display ") +
                    screen_name(op.screen));
  return lines;
}

}  // namespace kep
