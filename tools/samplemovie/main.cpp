// rwt_sample_movie OUT.swf [SECONDS [WIDTH HEIGHT [FPS]]]
// Writes the project's sample movie: moving shapes and a 440 Hz tone.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "SampleMovie.h"

// Parses the output path and the optional seconds, size and rate, builds the sample movie and
// writes it as a truncated binary file. Width and height are only taken when both are given.
// Values that atof or atoi read as zero or less, including non-numbers, are refused with exit code
// 2, and a failed write returns 1.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: rwt_sample_movie OUT.swf [SECONDS [WIDTH HEIGHT [FPS]]]\n";
    return 2;
  }
  samplemovie::SampleMovieOptions options;
  if (argc > 2) options.seconds = std::atof(argv[2]);
  if (argc > 4) options.width = std::atoi(argv[3]), options.height = std::atoi(argv[4]);
  if (argc > 5) options.fps = std::atof(argv[5]);
  if (!(options.seconds > 0) || options.width <= 0 || options.height <= 0 || !(options.fps > 0)) {
    std::cerr << "rwt_sample_movie: seconds, size and rate must be positive\n";
    return 2;
  }
  swfbuilder::Bytes bytes = samplemovie::BuildSampleMovie(options);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "rwt_sample_movie: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
