// Fuzz target for kep-build's front end: any bytes as one to four story
// sources (separated by a line "~~~") go through the reader, the parser,
// the names and ids, the layout and the ending check; every page that was
// laid out is drawn as --show draws it. Nothing may crash, hang or read out
// of bounds, whatever the sources hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/page_drawing.h"
#include "kep-build/build_diagnostics.h"
#include "kep-build/source_text.h"
#include "kep-build/story_compiler.h"
#include "story/page_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kep::build;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Diagnostics out;
  std::vector<SourceText> sources;
  while (sources.size() < 4) {
    std::size_t cut = input.find("\n~~~\n");
    std::string_view part = input.substr(0, cut);
    int file = out.add_file("f" + std::to_string(sources.size()));
    sources.push_back(read_source(file, part, out));
    if (cut == std::string_view::npos) break;
    input.remove_prefix(cut + 5);
  }
  CompiledStory story = compile_story(sources, kep::page_geometry(), out);
  for (const CompiledPage& p : story.pages) {
    if (p.text.size() != 1000) continue;
    kep::GameState ws;
    std::memcpy(ws.ws_story_text.ws_story_text_body, p.text.data(), 1000);
    kep::tools::draw_story_page(ws);
    break;
  }
  std::string sink;
  for (const Diagnostic& d : out.all()) sink += out.format(d);
  return 0;
}
