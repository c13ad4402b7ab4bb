#pragma once
// Makes small FLV and F4V files with the ffmpeg command at run time.
#include <cstdlib>
#include <string>

namespace rwt::test {

struct FlvFixtures {
  std::string video;      // Sorenson H.263 video 176x144, 10 fps, 2 s, with sound
  std::string audioOnly;  // sound only, 1 s
  std::string f4v;        // MPEG-4 part 2 video 160x120 in an MP4 container, 1 s
};

// Returns false when ffmpeg is missing or failed.
inline bool makeFlvFixtures(const std::string& folder, FlvFixtures& out) {
  out.video = folder + "/video.flv";
  out.audioOnly = folder + "/sound.flv";
  out.f4v = folder + "/clip.f4v";
  const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
  const std::string commands[] = {
      ffmpeg + "-f lavfi -i testsrc=size=176x144:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
               "-t 2 -c:v flv1 -c:a adpcm_swf '" + out.video + "'",
      ffmpeg + "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -c:a adpcm_swf '" + out.audioOnly + "'",
      ffmpeg + "-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -c:v mpeg4 -f mp4 '" + out.f4v + "'",
  };
  for (const std::string& command : commands) {
    if (std::system(command.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace rwt::test
