// kep-engine: the game compiled for the published page. The same game as
// the terminal's (the procedures, the screen layer, the record reader);
// only the platform behind the seams is the page's:
//
//   terminal   the page's terminal emulator (BrowserTerminal): frames out as
//              escape sequences, keys in as the bytes it sends
//   shell      none: each trace line goes to the page's trace panel, and
//              every trace step's status is 0 (TraceLineShell)
//   files      the story's four files, which the page puts in the engine's
//              memory file system under ./data before it starts main()
//
// The page object (Module.kepPage, set by kep-local.js) answers:
//   write(bytes)   the game's output, a Uint8Array for the emulator
//   wait()         a Promise, settled once keys or a new size are there;
//                  resolves false when the page is gone
//   takeKeys()     the keys typed since, as a Uint8Array
//   cols, rows     the emulator's size
//   trace(line)    one trace line
//   end(kind, status, report)  once, when the run is over: kind "quit",
//                  "error" or "signal"; report as the terminal game writes
//                  it to standard error, without the line feed
// Waiting on the page is the one place where the game gives the browser
// back its thread: the engine is built with Asyncify, so the accept's loop
// reads as it does in the terminal game.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/game.h"
#include "game/run.h"
#include "game/trace_line_shell.h"
#include "screen/browser_terminal.h"
#include "screen/terminal_screen_layer.h"

namespace {

// clang-format off
EM_JS(void, page_write, (const char* bytes, int length), {
  Module.kepPage.write(HEAPU8.slice(bytes, bytes + length));
});

EM_ASYNC_JS(int, page_wait, (), {
  return (await Module.kepPage.wait()) ? 1 : 0;
});

// Copies up to `capacity` bytes of typed keys to `into`; the rest stay
// for the next call.
EM_JS(int, page_take_keys, (char* into, int capacity), {
  const page = Module.kepPage;
  if (!page.kept || page.kept.length === 0) page.kept = page.takeKeys();
  const n = Math.min(capacity, page.kept.length);
  HEAPU8.set(page.kept.subarray(0, n), into);
  page.kept = page.kept.subarray(n);
  return n;
});

EM_JS(int, page_columns, (), { return Module.kepPage.cols | 0; });
EM_JS(int, page_lines, (), { return Module.kepPage.rows | 0; });

EM_JS(void, page_trace, (const char* line, int length), {
  Module.kepPage.trace(UTF8ToString(line, length));
});

EM_JS(void, page_end, (const char* kind, int status, const char* report), {
  Module.kepPage.end(UTF8ToString(kind), status, UTF8ToString(report));
});
// clang-format on

class EmulatorPage : public kep::BrowserPage {
 public:
  void write(std::string_view bytes) override {
    page_write(bytes.data(), static_cast<int>(bytes.size()));
  }
  bool wait() override { return page_wait() != 0; }
  std::string take_keys() override {
    char buffer[4096];
    const int n = page_take_keys(buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  kep::TerminalSize size() override { return {page_lines(), page_columns()}; }
};

}  // namespace

int main() {
  EmulatorPage page;
  kep::BrowserTerminal terminal(page);
  kep::TerminalScreenLayer screen(terminal);
  kep::TraceLineShell shell([](std::string_view line) {
    page_trace(line.data(), static_cast<int>(line.size()));
  });
  kep::Game game(screen, shell);
  // The report goes where the terminal game writes it, standard error; here
  // that is a buffer the page is given.
  char* report = nullptr;
  std::size_t report_size = 0;
  std::FILE* errors = open_memstream(&report, &report_size);
  const int status = kep::run_game(game, screen, "kep", errors);
  std::fclose(errors);
  std::string line(report, report_size);
  std::free(report);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  const char* kind = "quit";
  if (!line.empty())
    kind = status > 128 && line.find(": stopped by ") != std::string::npos
               ? "signal"
               : "error";
  page_end(kind, status, line.c_str());
  return status;
}
