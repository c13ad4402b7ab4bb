#pragma once
#include <memory>

#include "writers/qvxMP3StreamReader.h"

namespace rwt {

// Encodes chunks of 44 100 Hz 16-bit interleaved PCM to MP3 (constant bit
// rate, CRC on) and hands back only whole frames with their playing time, so
// that each chunk can become one FLV audio tag. The last frame of every chunk
// is held back and sent at the front of the next chunk's output.
class TqvxMP3DataCreator {
 public:
  TqvxMP3DataCreator(int sampleRate, int bitRateKbps, int channels);
  ~TqvxMP3DataCreator();
  TqvxMP3DataCreator(const TqvxMP3DataCreator&) = delete;
  TqvxMP3DataCreator& operator=(const TqvxMP3DataCreator&) = delete;

  bool IsReady() const { return lame_ != nullptr; }

  // Returns the creator's own output stream (valid until the next call), or
  // null when the chunk is empty or nothing was produced. durationMs is the
  // playing time of the returned frames.
  const TMemoryStream* EncodeChunk(const TMemoryStream& pcm, double& durationMs);

  // The end of the stream: the frame held back and whatever the encoder still
  // buffers, as whole frames with their full playing time. Null when there is
  // nothing left or the stream was already finished.
  const TMemoryStream* FinishStream(double& durationMs);

 private:
  void Append(const unsigned char* bytes, int count);

  struct LameDeleter {
    void operator()(void* flags) const;
  };
  std::unique_ptr<void, LameDeleter> lameHolder_;
  void* lame_ = nullptr;
  int channels_;
  bool finished_ = false;
  TMemoryStream output_;
  TMemoryStream carry_;
  std::vector<unsigned char> encoded_;
};

}  // namespace rwt
