/*
 * Drives the player module the way a conversion does and reports each capture step. handleHostMode
 * reads the arguments and, only when --host is present, calls runHostSteps with a callback that
 * prints each step. runHostSteps first installs the module (the carried one, or one read from a
 * file), then settles the stage size and creates a silent capture controller and the main one. It
 * loads the silence movie before the source and runs the requested number of capture steps,
 * passing a HostStep to the callback after each. formatHostStep turns a step into the printed
 * line.
 */
#include "HostMode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/qvxFlashAVCapture.h"
#include "flashhost/PlayerHostStartup.h"
#include "flashhost/PlayerModuleCodeProvider.h"
#include "platform/EventLoop.h"
#include "source/qvxSWFStreamReader.h"

namespace probe {

namespace {

// FNV-1a over every byte of the pixel buffer, one multiply per byte; an empty buffer returns the
// starting value unchanged.
std::uint32_t checksumOf(const rwt::PlatformBitmap& picture) {
  std::uint32_t sum = 2166136261u;
  for (std::uint8_t byte : picture.pixels) sum = (sum ^ byte) * 16777619u;
  return sum;
}

// An empty path starts the host with its carried module. Otherwise EventLoop::main is called, the
// file is read whole, and the provider is installed even when it failed to load; the load error
// returned then makes runHostSteps stop before any controller exists.
std::string useModule(const std::string& path) {
  if (path.empty()) return rwt::StartPlayerHost();
  rwt::EventLoop::main();
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto provider = std::make_unique<rwt::TPlayerModuleCodeProviderBasedOnStream>(image);
  std::string error = provider->IsLoaded() ? std::string() : provider->LoadError();
  rwt::ReplaceCodeProvider(std::move(provider));
  return error;
}

}  // namespace

bool runHostSteps(const std::string& movie, const HostRunOptions& options,
                  const std::function<void(const HostStep&)>& onStep, std::string& error) {
  error = useModule(options.modulePath);
  if (!error.empty()) return false;

  // Without a full --size (both sides above 0), the size comes from the movie header, and 550x400
  // is used when the header is unreadable, throws, or gives a zero side.
  int width = options.width, height = options.height;
  if (width <= 0 || height <= 0) {
    width = 550;
    height = 400;
    try {
      rwt::TqvxSWFStreamReader reader(movie);
      if (reader.Valid() && reader.Info().Width > 0 && reader.Info().Height > 0) {
        width = reader.Info().Width;
        height = reader.Info().Height;
      }
    } catch (const std::exception&) {
      // Unreadable header: the player will say more when it loads the movie.
    }
  }

  // As the conversion driver sets them up.
  rwt::TqvxFlashAVCapture silence;
  silence.SetVisible(false);
  silence.SetLoop(true);
  silence.SequenceMode = rwt::smAlwaysForward;
  rwt::TqvxFlashAVCapture main;
  // Only the main controller is checked for a player; without one the run stops before any movie
  // loads.
  if (!main.HasPlayer()) {
    error = "the player module created no player";
    return false;
  }
  main.SetBounds(width, height);
  main.SetLoop(false);
  main.SetScale("exactFit");
  main.SetBackgroundColor(-1);
  // handleHostMode has already limited sequenceMode to 0..2 before this cast.
  main.SequenceMode = static_cast<rwt::TqvxSequenceMode>(options.sequenceMode);

  // The silence movie is loaded before the source, in this order.
  silence.LoadCaptureMovie("silence", "", -1.0, false);
  main.LoadCaptureMovie(rwt::SplitSourcePath(movie), rwt::SplitSourceVars(movie), -1.0, false);

  for (int number = 1; number <= options.steps; ++number) {
    std::unique_ptr<rwt::TqvxFramesList> pictures;
    std::vector<std::uint8_t> sound;
    bool frameEntered = false;
    HostStep step;
    step.step = number;
    // CaptureStep fills the pictures, sound and state for one step and returns the frame rate. The
    // checksum uses only the first picture and stays 0 when there is none or checksums are off.
    step.frameRate = main.CaptureStep(pictures, sound, frameEntered, step.state);
    step.soundBytes = sound.size();
    step.frameNum = main.FrameNum();
    if (options.checksums && pictures && pictures->Count() > 0) step.checksum = checksumOf(*pictures->Item(0));
    onStep(step);
  }
  return true;
}

// Fields are space-separated, with the checksum as eight hex digits, e.g. step 3 with 4410 sound
// bytes at frame 2 in state 0 prints "3 4410 2 0 0000abcd".
std::string formatHostStep(const HostStep& step) {
  char line[96];
  std::snprintf(line, sizeof line, "%d %zu %d %d %08x", step.step, step.soundBytes, step.frameNum, step.state,
                step.checksum);
  return line;
}

bool handleHostMode(int argc, char** argv, int& exitCode) {
  std::string movie;
  HostRunOptions options;
  bool host = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--host") {
      host = true;
      // --host takes the step count; a missing or non-numeric value gives 0, which then triggers
      // the usage message.
      options.steps = std::atoi(value().c_str());
    } else if (arg == "--sequence") {
      options.sequenceMode = std::atoi(value().c_str());
    } else if (arg == "--module") {
      options.modulePath = value();
    } else if (arg == "--size") {
      std::sscanf(value().c_str(), "%dx%d", &options.width, &options.height);
    } else if (!arg.empty() && arg[0] != '-' && movie.empty()) {
      movie = arg;
    }
  }
  // Without --host this returns false and leaves the arguments and exit code to the caller.
  if (!host) return false;
  if (movie.empty() || options.steps <= 0 || options.sequenceMode < 0 || options.sequenceMode > 2) {
    std::cerr << "usage: rwtprobe MOVIE --host STEPS [--sequence 0|1|2] [--size WxH] [--module PATH]\n";
    exitCode = 2;
    return true;
  }
  std::string error;
  bool ran = runHostSteps(movie, options, [](const HostStep& step) { std::cout << formatHostStep(step) << "\n"; },
                          error);
  if (!ran) std::cerr << "rwtprobe: " << error << "\n";
  std::cout.flush();
  exitCode = ran ? 0 : 1;
  return true;
}

}  // namespace probe
