#pragma once
// Decoding a whole audio file (any file FFmpeg reads) into interleaved
// signed 16-bit samples at the file's rate, mono or stereo.
#include <cstdint>
#include <string>
#include <vector>

namespace mcl {

bool decodeAudioFile(const std::string& fileName, std::vector<std::int16_t>& samples, int& sampleRate,
                     int& channels, std::string& error);

}  // namespace mcl
