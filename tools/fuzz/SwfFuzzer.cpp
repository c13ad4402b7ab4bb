// libFuzzer entry for the movie parser and what runs on its result: parse,
// load on a stage, play a few frames and draw them small.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/Stage.h"
#include "render/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rwtplayer;
  std::shared_ptr<MovieDefinition> movie;
  try {
    movie = parseMovie(std::span<const std::uint8_t>(data, size));
  } catch (const SwfError&) {
    return 0;
  }
  Stage stage;
  stage.load(movie);
  Renderer renderer;
  std::vector<std::uint8_t> pixels(64 * 48 * 4);
  RenderOptions options;
  options.width = 64;
  options.height = 48;
  for (int frame = 0; frame < 4; ++frame) {
    stage.advanceFrame();
    renderer.render(stage, pixels.data(), 64 * 4, options);
  }
  if (stage.root() && stage.root()->totalFrames() > 2) {
    stage.root()->gotoFrame(1, true);
    renderer.render(stage, pixels.data(), 64 * 4, options);
  }
  return 0;
}
