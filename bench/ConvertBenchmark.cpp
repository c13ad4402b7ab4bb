// rwt_convert_benchmark [SECONDS]
// Converts SECONDS (default 60) of a 550 x 400 animated movie to MP4 through
// the whole conversion (player, capture, compositing, media library) and
// prints seconds of movie per second of wall time. Every composed picture is
// dumped raw to a file (the dump's own time is not counted), and ffmpeg then
// encodes exactly those pictures with the same encoder settings (H.264 at
// 1500 kbit/s, output 25 frames a second). The ratio of the two throughputs
// is the figure of merit.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "SampleMovie.h"
#include "engine/FlashCaptureSystem.h"
#include "engine/qvxReelwright.h"
#include "flashhost/PlayerHostStartup.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double movieSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const int width = 550, height = 400;
  rwt::test::TempDir dir;
  std::string movie = dir.file("bench.swf");
  {
    swfbuilder::Bytes bytes = samplemovie::BuildSampleMovie({movieSeconds, width, height, 25});
    rwt::test::writeFile(movie, std::string(bytes.begin(), bytes.end()));
  }
  std::string error = rwt::StartPlayerHost();
  if (!error.empty()) {
    std::cerr << "rwt_convert_benchmark: no player module: " << error << "\n";
    return 1;
  }
  rwt::TqvxReelwright driver(rwt::CreateFlashCaptureSystem());
  if (!driver.TaskItem().CreateFromSource(movie, rwt::tfMP4, 2, 0, 1)) {
    std::cerr << "rwt_convert_benchmark: the movie cannot be read\n";
    return 1;
  }
  rwt::TqvxReelwrightSettings& settings = driver.TaskItem().Settings();
  settings.TargetFilePath = dir.path().string() + "/";
  settings.TargetFileName = "ours.mp4";
  driver.SetSize(width, height);

  std::string raw = dir.file("frames.bgr");
  FILE* dump = std::fopen(raw.c_str(), "wb");
  double dumpSeconds = 0;
  long frames = 0;
  driver.OnFrameComposed = [&](const rwt::PlatformBitmap& picture) {
    auto start = std::chrono::steady_clock::now();
    for (int y = 0; y < picture.height; ++y) std::fwrite(picture.row(y), 1, static_cast<size_t>(picture.width) * 3, dump);
    ++frames;
    dumpSeconds += secondsSince(start);
  };
  auto start = std::chrono::steady_clock::now();
  int32_t result = driver.ExecuteTask();
  double ours = secondsSince(start) - dumpSeconds;
  std::fclose(dump);
  if (result != 1) {
    std::cerr << "rwt_convert_benchmark: the conversion failed: " << driver.LastMessage() << "\n";
    return 1;
  }

  std::string theirs = dir.file("ffmpeg.mp4");
  std::string command = "ffmpeg -y -v error -f rawvideo -pix_fmt bgr24 -s " + std::to_string(width) + "x" +
                        std::to_string(height) + " -framerate 44100/1024 -i " + rwt::test::shellQuote(raw) +
                        " -r 25 -c:v libx264 -b:v 1500k -pix_fmt yuv420p " + rwt::test::shellQuote(theirs);
  start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double ffmpeg = secondsSince(start);
  if (status != 0) {
    std::cerr << "rwt_convert_benchmark: ffmpeg failed\n";
    return 1;
  }
  double converted = settings.DurationOfConverting;
  std::printf("movie: %.1f s of %dx%d, %ld captured pictures\n", converted, width, height, frames);
  std::printf("rwtcmdln conversion: %.2f s wall, %.2f s of movie per second (dump time %.2f s not counted)\n", ours,
              converted / ours, dumpSeconds);
  std::printf("ffmpeg on the same pictures: %.2f s wall, %.2f s of movie per second\n", ffmpeg, converted / ffmpeg);
  std::printf("ratio (ours / ffmpeg throughput): %.2f (target at least 0.75)\n", ffmpeg / ours);
  return 0;
}
