#pragma once
#include <cstdio>
#include <string>

#include "writers/qvxMP3DataCreator.h"

namespace rwt {

// The driver's sound encoder for one run: an MP3 data creator and, when the
// task rips its sound, the ripped file (MP3 for a name ending in .mp3, WAV
// for any other extension).
class TqvxAudioEncoder {
 public:
  enum RipMode : int { kRipMp3 = 0, kRipWav = 1, kRipNone = -1 };

  // Throws std::runtime_error "Cannot create file "<name>". <reason>" when the
  // rip file cannot be created.
  TqvxAudioEncoder(const std::string& ripFileName, int bitRateKbps);
  ~TqvxAudioEncoder();
  TqvxAudioEncoder(const TqvxAudioEncoder&) = delete;
  TqvxAudioEncoder& operator=(const TqvxAudioEncoder&) = delete;

  int RipMode() const { return ripMode_; }
  const std::string& RipFileName() const { return ripFileName_; }

  const TMemoryStream* EncodeChunk(const TMemoryStream& pcm, double& durationMs) {
    return creator_.EncodeChunk(pcm, durationMs);
  }
  const TMemoryStream* FinishStream(double& durationMs) { return creator_.FinishStream(durationMs); }

  // Appends the stream to the rip file: 1 when written, 0 when it is empty
  // (or there is no rip file).
  int WriteRip(const TMemoryStream& stream);

  // Completes the rip file: in MP3 mode the held-back frame and the
  // encoder's last output are written, in WAV mode the header gets its sizes.
  // Called by the destructor when not called before.
  void Close();

 private:
  TqvxMP3DataCreator creator_;
  int ripMode_ = kRipNone;
  std::string ripFileName_;
  std::FILE* rip_ = nullptr;
};

}  // namespace rwt
