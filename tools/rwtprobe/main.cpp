// rwtprobe MOVIE [--frames N] [--tick-ms MS] [--size WxH] [--png OUT.png]
//                [--trace OUT.txt] [--wav OUT.wav]
// Runs a movie in the player module alone on a virtual clock: tick 1 shows
// the first frame, each further tick advances the clock by one frame time
// and sends the heartbeat. Writes the last picture, the traces and the sound.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "HostMode.h"
#include "ProbeHost.h"

namespace {
int usage() {
  std::cerr << "usage: rwtprobe MOVIE [--frames N] [--tick-ms MS] [--size WxH] [--png OUT.png] "
               "[--trace OUT.txt] [--wav OUT.wav] [--quality low|high]\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (int code = 0; probe::handleHostMode(argc, argv, code)) return code;
  std::string movie, png, trace, wav;
  probe::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--frames") {
      options.ticks = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--tick-ms") {
      options.tickMs = std::atof(value().c_str());
    } else if (arg == "--size") {
      std::string size = value();
      if (std::sscanf(size.c_str(), "%dx%d", &options.width, &options.height) != 2) return usage();
    } else if (arg == "--quality") {
      options.quality = value() == "low" ? 0 : 1;
    } else if (arg == "--png") {
      png = value();
    } else if (arg == "--trace") {
      trace = value();
    } else if (arg == "--wav") {
      wav = value();
    } else if (!arg.empty() && arg[0] != '-' && movie.empty()) {
      movie = arg;
    } else {
      return usage();
    }
  }
  if (movie.empty()) return usage();
  probe::ProbeHost host;
  if (!host.ok()) {
    std::cerr << host.error() << "\n";
    return 1;
  }
  probe::RunResult result = host.run(movie, options);
  if (!result.loaded) {
    std::cerr << "rwtprobe: " << result.error << "\n";
    return 1;
  }
  if (!png.empty() && !probe::writePng(result.picture, png)) {
    std::cerr << "rwtprobe: cannot write " << png << "\n";
    return 1;
  }
  if (!trace.empty()) {
    std::ofstream out(trace);
    for (const std::string& line : result.traces) out << line << "\n";
  } else {
    for (const std::string& line : result.traces) std::cout << line << "\n";
  }
  for (const std::string& command : result.fsCommands) std::cerr << "FSCommand: " << command << "\n";
  if (!wav.empty() && !probe::writeWav(result.sound, wav)) {
    std::cerr << "rwtprobe: cannot write " << wav << "\n";
    return 1;
  }
  return 0;
}
