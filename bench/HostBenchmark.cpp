// Capture steps per second of wall time through the whole host: the carried
// player module, the interception on the audio clock and the capture
// controller, on a 550 x 400, 24 fps movie whose gradient-filled shape moves
// every frame. One step is one 4096-byte sound block (23.2 ms of movie time),
// so real time is 43 steps per second.
//   rwt_host_benchmark [--steps N] [--module PATH] [--keep MOVIE.swf]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "HostMode.h"
#include "swfbuilder/SwfBuilder.h"
#include "support/TempDir.h"

namespace {

swfbuilder::Bytes linearGradient() {
  swfbuilder::BitWriter fill;
  fill.u8(0x10);  // linear gradient
  // The gradient square (32768 twips wide) scaled onto the 200 x 150 px shape.
  swfbuilder::writeMatrix(fill, swfbuilder::Matrix{4000.0 / 32768, 0, 0, 3000.0 / 32768, 2000, 1500});
  fill.ub(2, 0);  // pad spread
  fill.ub(2, 0);  // normal RGB interpolation
  fill.ub(4, 3);  // three colours
  const std::uint8_t colours[3][5] = {{0, 255, 0, 0, 255}, {128, 0, 255, 0, 255}, {255, 0, 0, 255, 255}};
  for (const auto& colour : colours) {
    for (std::uint8_t byte : colour) fill.u8(byte);
  }
  return fill.data();
}

std::string makeMovie(const std::string& path) {
  swfbuilder::SwfBuilder movie(8, 550, 400, 24.0);
  movie.tags().backgroundColor(255, 255, 255);
  swfbuilder::ShapeBuilder shape;
  shape.rawFill(linearGradient()).rectangle(0, 0, 4000, 3000);
  movie.tags().defineShape(1, shape, 3);
  const int frames = 48;
  for (int frame = 0; frame < frames; ++frame) {
    swfbuilder::Place place;
    place.depth = 1;
    if (frame == 0) {
      place.characterId = 1;
    } else {
      place.move = true;
    }
    // Across the stage and back, 150 twips per frame, and down a little.
    int x = frame < frames / 2 ? frame * 300 : (frames - frame) * 300;
    place.matrix = swfbuilder::Matrix::translate(x, 1000 + frame * 40);
    movie.tags().placeObject2(place).showFrame();
  }
  movie.save(path);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  probe::HostRunOptions options;
  options.steps = 2000;
  options.checksums = false;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--steps") {
      options.steps = std::atoi(value.c_str());
      ++i;
    } else if (arg == "--module") {
      options.modulePath = value;
      ++i;
    } else if (arg == "--keep") {
      keep = value;
      ++i;
    } else {
      std::cerr << "usage: rwt_host_benchmark [--steps N] [--module PATH] [--keep MOVIE.swf]\n";
      return 2;
    }
  }
  rwt::test::TempDir folder;
  std::string movie = makeMovie(keep.empty() ? folder.file("moving-gradient.swf") : keep);

  using Clock = std::chrono::steady_clock;
  Clock::time_point first{}, last{};
  int captured = 0, failed = 0;
  std::size_t sound = 0;
  std::string error;
  bool ran = probe::runHostSteps(movie, options, [&](const probe::HostStep& step) {
    if (step.step == 1) first = Clock::now();  // the clock starts after the first step
    last = Clock::now();
    if (step.frameRate > 0) {
      ++captured;
      sound += step.soundBytes;
    } else {
      ++failed;
    }
  }, error);
  if (!ran) {
    std::cerr << "rwt_host_benchmark: " << error << "\n";
    return 1;
  }
  double seconds = std::chrono::duration<double>(last - first).count();
  int timed = options.steps - 1;
  double perSecond = seconds > 0 ? timed / seconds : 0;
  std::printf("steps: %d (captured %d, without a block %d)\n", options.steps, captured, failed);
  std::printf("movie time: %.2f s of sound\n", static_cast<double>(sound) / 176400.0);
  std::printf("wall time: %.3f s for %d steps after the first\n", seconds, timed);
  std::printf("steps per second: %.1f (%.1f x real time; target 430)\n", perSecond, perSecond / (44100.0 / 1024));
  return failed == 0 ? 0 : 1;
}
