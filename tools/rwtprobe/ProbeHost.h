#pragma once
// A small host for the player module, for tools and tests: loads the module
// (dlopen), fills its import table with a virtual clock, a null wave-out
// device that collects the written sound, and file opening, and drives one
// player object tick by tick.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformBitmap.h"

namespace probe {

struct RunOptions {
  int ticks = 1;
  double tickMs = 0;         // 0: 1000 / the movie's frame rate
  int width = 0, height = 0;  // 0: the stage size
  int scaleMode = 0;         // showAll
  int bitsPerPixel = 32;
  bool renderEveryPicture = false;  // defeats picture reuse (for benchmarks)
  int quality = 1;           // the player's Quality: 0 low (no anti-aliasing), 1 high
  // After the last tick the clock runs on to just before the next frame, so
  // timers due while the last frame shows fire (the picture is not drawn again).
  bool playLastFrameTime = false;
};

struct RunResult {
  bool loaded = false;
  std::string error;
  int stageWidth = 0, stageHeight = 0;
  double frameRate = 0;
  rwt::PlatformBitmap picture;
  std::vector<std::string> traces;
  std::vector<std::string> fsCommands;  // "command args"
  std::vector<std::string> fsCommandLog;  // "TICK command args", for --fscommands
  int tick = 0;                           // the tick running while the movie plays
  std::vector<std::uint8_t> sound;      // 44.1 kHz 16-bit stereo PCM as written, from clock time 0
  int currentFrame = -1;                // zero-based, after the run
  std::uint64_t picturesRendered = 0, picturesReused = 0;
};

class ProbeHost {
 public:
  // modulePath empty: $RWT_PLAYER_MODULE, else ../lib/librwtplayer.so beside the executable.
  explicit ProbeHost(const std::string& modulePath = {});
  ~ProbeHost();
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  // Loads the movie (a path, optionally with a ?query) and runs it.
  RunResult run(const std::string& movie, const RunOptions& options);
  // Runs the ticks and draws after every one; for benchmarks. Returns the
  // milliseconds spent in each Draw.
  std::vector<double> timeDraws(const std::string& movie, const RunOptions& options, RunResult& result);

 private:
  bool ok_ = false;
  std::string error_;
  void* library_ = nullptr;
};

// Writes a picture as PNG (cairo's writer); false on failure.
bool writePng(const rwt::PlatformBitmap& picture, const std::string& path);
// Writes 44.1 kHz 16-bit stereo PCM as a WAV file.
bool writeWav(const std::vector<std::uint8_t>& pcm, const std::string& path);

}  // namespace probe
