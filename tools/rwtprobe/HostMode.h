#pragma once
// rwtprobe MOVIE --host STEPS [--sequence 0|1|2] [--size WxH] [--module PATH]
// Runs the movie the way a conversion does: the carried player module (or
// the module file given), the import interception on the audio clock, the
// silent movie first and the source second in capture controllers, and one
// capture step after another. Prints one line per step:
//   <step> <sound bytes> <FrameNum> <capture state> <picture checksum>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace probe {

struct HostRunOptions {
  int steps = 0;
  int width = 0, height = 0;  // 0: the movie's stage size
  int sequenceMode = 0;       // 0 always forward, 1 interactive, 2 FSCommand
  std::string modulePath;     // empty: the module carried inside the program
  bool checksums = true;      // off for timing runs
};

struct HostStep {
  int step = 0;
  std::size_t soundBytes = 0;
  int frameNum = 0;
  int state = 0;
  std::uint32_t checksum = 0;  // FNV-1a of the picture's pixel rows; 0 without a picture
  double frameRate = 0;
};

// False with a reason when no player could be created.
bool runHostSteps(const std::string& movie, const HostRunOptions& options,
                  const std::function<void(const HostStep&)>& onStep, std::string& error);

std::string formatHostStep(const HostStep& step);

// When the arguments ask for --host, runs it and sets the exit code.
bool handleHostMode(int argc, char** argv, int& exitCode);

}  // namespace probe
