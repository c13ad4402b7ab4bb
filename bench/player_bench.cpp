// player_bench [--corpus DIR] [--ticks N]
// Plays a set of corpus movies in the player module and prints, per movie and
// size (stage size and twice that), the median time of a Draw that renders
// its picture (frames due plus picture) and the frames per second it allows,
// the median Draw when unchanged pictures are reused and how many were; then
// the total of all runs with and without reuse: the gain of reusing pictures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "ProbeHost.h"

namespace {

// Timeline movies of different weight: plain shapes, gradients, text, a
// heavy outline, masks, morphs and bitmaps.
const char* kMovies[] = {
    "visual/simple_shapes/layers",
    "visual/simple_shapes/overlaps",
    "visual/simple_shapes/gradients/reflect",
    "visual/gradient_issue_9892",
    "visual/simple_shapes/heavy_tesselation",
    "visual/edittext/edittext_bounds_vs_position",
    "visual/cache_as_bitmap/masks",
    "visual/cache_as_bitmap/morph",
    "avm1/mcl_target_jpg",
    "audio/stream_incomplete_loop",
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = std::string(RWT_CORPUS_DIR) + "/flash-suite";
  int ticks = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--corpus") corpus = argv[i + 1];
    if (arg == "--ticks") ticks = std::max(2, std::atoi(argv[i + 1]));
  }
  probe::ProbeHost host;
  if (!host.ok()) {
    std::fprintf(stderr, "player_bench: %s\n", host.error().c_str());
    return 1;
  }
  std::printf("%-44s %5s %11s %12s %9s %14s %10s\n", "movie", "scale", "size", "render/frame", "fps",
              "draw w/ reuse", "reused");
  double withReuse = 0, withoutReuse = 0;
  for (const char* name : kMovies) {
    std::string path = corpus + "/" + name + "/test.swf";
    if (!std::filesystem::exists(path)) continue;
    for (int scale : {1, 2}) {
      probe::RunResult result;
      probe::RunOptions options;
      options.ticks = ticks;
      std::vector<double> probeRun = host.timeDraws(path, options, result);  // learns the stage size
      if (!result.loaded) break;
      options.width = result.stageWidth * scale;
      options.height = result.stageHeight * scale;
      probe::RunResult timed;
      std::vector<double> times = host.timeDraws(path, options, timed);
      probe::RunOptions fresh = options;
      fresh.renderEveryPicture = true;
      probe::RunResult again;
      std::vector<double> freshTimes = host.timeDraws(path, fresh, again);
      double render = median(freshTimes);
      std::printf("%-44s %4dx %5dx%-5d %10.3fms %9.1f %12.3fms %5llu/%-4d\n", name, scale, options.width,
                  options.height, render, render > 0 ? 1000.0 / render : 0.0, median(times),
                  static_cast<unsigned long long>(timed.picturesReused), ticks);
      withReuse += std::accumulate(times.begin(), times.end(), 0.0);
      withoutReuse += std::accumulate(freshTimes.begin(), freshTimes.end(), 0.0);
      (void)probeRun;
    }
  }
  std::printf("\nall runs: %.1f ms with picture reuse, %.1f ms rendering every picture: reuse saves %.1f%% (x%.2f)\n",
              withReuse, withoutReuse, withoutReuse > 0 ? 100.0 * (withoutReuse - withReuse) / withoutReuse : 0.0,
              withReuse > 0 ? withoutReuse / withReuse : 0.0);
  return 0;
}
