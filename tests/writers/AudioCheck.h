#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/RunProgram.h"

// Independent checks of sound files and streams: ffprobe and ffmpeg decode
// them, and the strongest frequency is found with a plain DFT scan.
namespace rwt::test {

inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// One ffprobe entry, e.g. probeValue(f, "format=format_name") or
// probeValue(f, "stream=width", "v:0").
inline std::string probeValue(const std::string& file, const std::string& entry,
                              const std::string& streams = "") {
  std::string command = "ffprobe -v error ";
  if (!streams.empty()) command += "-select_streams " + streams + " ";
  command += "-show_entries " + entry + " -of default=noprint_wrappers=1:nokey=1 " +
             shellQuote(file) + " 2>/dev/null";
  std::string out = commandOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  auto newline = out.find('\n');
  return newline == std::string::npos ? out : out.substr(0, newline);
}

inline double probeDuration(const std::string& file, const std::string& streams = "") {
  std::string value = streams.empty() ? probeValue(file, "format=duration")
                                      : probeValue(file, "stream=duration", streams);
  return value.empty() || value == "N/A" ? -1.0 : std::stod(value);
}

// The file's first audio stream decoded to 44 100 Hz mono 16-bit samples.
inline std::vector<int16_t> decodeMono(const std::string& file) {
  std::string raw = commandOutput("ffmpeg -v error -i " + shellQuote(file) +
                                  " -map 0:a:0 -f s16le -ac 1 -ar 44100 - 2>/dev/null");
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The strongest frequency (Hz, 5 Hz steps from 50 to 4000) of 8192 samples
// taken from the middle of the sound; 0 when there is too little of it.
inline double strongestFrequency(const std::vector<int16_t>& samples, int rate = 44100) {
  const size_t window = 8192;
  if (samples.size() < window) return 0;
  const size_t start = (samples.size() - window) / 2;
  double best = 0, bestFrequency = 0;
  for (double f = 50; f <= 4000; f += 5) {
    double re = 0, im = 0, step = 2 * M_PI * f / rate;
    for (size_t i = 0; i < window; ++i) {
      double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (window - 1));
      re += samples[start + i] * hann * std::cos(step * i);
      im += samples[start + i] * hann * std::sin(step * i);
    }
    double power = re * re + im * im;
    if (power > best) best = power, bestFrequency = f;
  }
  return bestFrequency;
}

// Interleaved 16-bit stereo PCM of a sine tone.
inline std::vector<uint8_t> sinePcm(double frequency, double seconds, int rate = 44100) {
  size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<uint8_t> pcm(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    int16_t v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * i / rate));
    for (int c = 0; c < 2; ++c) {
      pcm[i * 4 + c * 2] = static_cast<uint8_t>(v & 0xFF);
      pcm[i * 4 + c * 2 + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
  }
  return pcm;
}

}  // namespace rwt::test
