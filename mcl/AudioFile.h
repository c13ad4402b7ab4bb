#pragma once
// Reading an audio file (any file FFmpeg decodes) piece by piece as
// interleaved signed 16-bit samples at the file's rate, mono or stereo.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mcl {

class AudioFileReader {
 public:
  AudioFileReader();
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // False (with a message) when the file has no decodable sound.
  bool open(const std::string& fileName, std::string& error);
  // Replaces samples with the next part of the sound (about a second);
  // false at the end of the file.
  bool read(std::vector<std::int16_t>& samples);
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  int sampleRate_ = 0;
  int channels_ = 0;
};

}  // namespace mcl
