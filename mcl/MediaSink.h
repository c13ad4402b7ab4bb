#pragma once
// Where a converter's frames and sound go: an FFmpeg container or our own
// FLIC writer. A sink writes its files between open() and finish(); abort()
// closes them and removes every file it created.
#include <cstdint>
#include <memory>
#include <string>

#include "mcl/OutputSettings.h"

namespace mcl {

struct Image;

class MediaSink {
 public:
  virtual ~MediaSink() = default;
  // Result codes of Mcl.h; a failed open leaves no file behind.
  virtual int open() = 0;
  // The frame rate the output really has (MPEG allows only some rates).
  virtual double frameRate() const = 0;
  // Whether writeVideo takes pictures of any size and scales them itself.
  virtual bool scalesPictures() const = 0;
  // Writes the picture (at the settings' frame size unless the sink scales)
  // as `count` output frames.
  virtual int writeVideo(const Image& picture, int count) = 0;
  // Interleaved signed 16-bit samples.
  virtual int writeAudio(const std::int16_t* samples, int sampleFrames, int sampleRate, int channels) = 0;
  // No more video frames will come (the audio may now be cut to the video).
  virtual int endVideo() = 0;
  virtual int finish() = 0;
  virtual void abort() = 0;
  virtual std::string lastError() const = 0;
};

// The sink for the settings' file format; hasVideo/hasAudio tell which
// streams the output gets.
std::unique_ptr<MediaSink> createSink(const OutputSettings& settings, bool hasVideo, bool hasAudio);
std::unique_ptr<MediaSink> createFlicSink(const OutputSettings& settings);
std::unique_ptr<MediaSink> createFfmpegSink(const OutputSettings& settings, bool hasVideo, bool hasAudio);

// Wraps a sink so that its writing runs on a worker thread.
std::unique_ptr<MediaSink> createAsyncSink(std::unique_ptr<MediaSink> inner);

// name.ext, name_2.ext, name_3.ext, ... for the parts of a split output.
std::string splitPartName(const std::string& fileName, int part);

}  // namespace mcl
