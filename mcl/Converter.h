#pragma once
// A converter: its settings, callbacks and the pull loop of MclConvert.
#include <cstdint>
#include <string>
#include <vector>

#include "mcl/Mcl.h"
#include "mcl/OutputSettings.h"

namespace mcl {

struct Image;
class MediaSink;

class Converter {
 public:
  Converter();

  OutputSettings settings;
  void* userData = nullptr;
  MclSourceCallback videoSource = nullptr;
  MclSourceCallback audioSource = nullptr;
  MclVideoFunc videoFunc = nullptr;
  MclAudioFunc audioFunc = nullptr;
  MclProgressFunc progress = nullptr;
  MclErrorFunc errorFunc = nullptr;

  // The answer given inside the running source callback.
  enum class Answer { None, Image, Samples, File, Skip, Finished };
  struct SourceAnswer {
    Answer kind = Answer::None;
    MclHandle image = 0;
    double frameRate = 0;
    const void* samples = nullptr;
    int sampleFrames = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::string file;
  };
  SourceAnswer answer;
  bool inSourceCall = false;

  int convert(MclHandle self);

 private:
  int pullVideo(MclHandle self, MediaSink& sink);
  int pullAudio(MclHandle self, MediaSink& sink);
  int feedAudio(MclHandle self, MediaSink& sink, std::vector<std::int16_t>& samples, int rate,
                int channels);
  // Reports an error through the error callback; true when the conversion
  // may go on without the failing item.
  bool mayContinue(MclHandle self, int code, const std::string& message);
  int validate() const;

  double videoSeconds_ = 0;  // sum of the source frames' durations
  double audioSeconds_ = 0;
  std::int64_t emittedFrames_ = 0;
  bool videoDone_ = false;
  bool audioDone_ = false;
  bool videoSkipped_ = false;
  bool audioSkipped_ = false;
  std::vector<std::int16_t> audioBuffer_;
};

}  // namespace mcl
