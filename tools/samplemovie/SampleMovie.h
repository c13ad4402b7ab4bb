#pragma once
// The project's sample movie: shapes moving over a dark blue stage and a
// steady 440 Hz tone, for the demo, the end-to-end tests and the benchmark.
#include <string>

#include "swfbuilder/SwfBuilder.h"

namespace samplemovie {

struct SampleMovieOptions {
  double seconds = 10;
  int width = 320;
  int height = 240;
  double fps = 25;
};

// The stage colour (red, green, blue): not white, so transparency shows.
inline constexpr unsigned char kStageRed = 0x20, kStageGreen = 0x30, kStageBlue = 0x60;
inline constexpr double kToneHz = 440;

swfbuilder::Bytes BuildSampleMovie(const SampleMovieOptions& options);

}  // namespace samplemovie
