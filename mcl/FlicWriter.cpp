// Our own Autodesk FLIC (FLC) writer: 8-bit frames on a fixed colour cube.
// The first frame carries the palette; every changed picture is written as a
// full run-length frame (BYTE_RUN), a repeated picture as an empty frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "mcl/Image.h"
#include "mcl/Mcl.h"
#include "mcl/MediaSink.h"

namespace mcl {
namespace {

// The file header is written as zeros in open and filled in by finish.
constexpr int kHeaderSize = 128;
constexpr std::uint16_t kFlcMagic = 0xAF12;
constexpr std::uint16_t kFrameMagic = 0xF1FA;
constexpr std::uint16_t kColor256 = 4;
constexpr std::uint16_t kByteRun = 15;
// The palette: 6 levels of red, 7 of green, 6 of blue (252 colours).
constexpr int kRed = 6, kGreen = 7, kBlue = 6;

// Writes little-endian, so 0x1234 becomes the bytes 34 12.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
// Patches a size into an already built buffer once the length is known.
void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}
void set16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Maps 0-255 to 0..levels-1 with rounding, e.g. level(128, 6) = 767/255 = 3.
int level(int value, int levels) { return (value * (levels - 1) + 127) / 255; }

class FlicSink final : public MediaSink {
 public:
  explicit FlicSink(const OutputSettings& settings) : settings_(settings) {
    const double rate = settings.frameRate > 0 ? settings.frameRate : 25.0;
    // Milliseconds per frame, at least 1: 25 fps gives 40, and 30 fps gives 33.
    speed_ = std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
    // The tables give index = r*42 + g*6 + b; white is 5*42 + 6*6 + 5 = 251, within the 252
    // colours.
    for (int v = 0; v < 256; ++v) {
      redIndex_[v] = static_cast<std::uint8_t>(level(v, kRed) * kGreen * kBlue);
      greenIndex_[v] = static_cast<std::uint8_t>(level(v, kGreen) * kBlue);
      blueIndex_[v] = static_cast<std::uint8_t>(level(v, kBlue));
    }
  }
  ~FlicSink() override {
    if (file_) std::fclose(file_);
  }

  int open() override {
    // The header stores width and height as 16-bit fields.
    if (settings_.width > 65535 || settings_.height > 65535) return fail(MclErrorArgument, "frame too large for FLIC");
    file_ = std::fopen(settings_.videoFileName.c_str(), "wb");
    if (!file_) return fail(MclErrorOutputFile, "cannot create " + settings_.videoFileName);
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
      abort();
      return fail(MclErrorOutputFile, "cannot write " + settings_.videoFileName);
    }
    offset_ = kHeaderSize;
    return MclOk;
  }

  // This is derived from the rounded speed, so 30 fps reports 1000/33, about 30.3.
  double frameRate() const override { return 1000.0 / speed_; }

  // Each frame gets a 16-byte header with size, magic and chunk count. Only the first repetition
  // carries the picture; later ones are empty frames. The palette goes into the file's very first
  // frame.
  int writeVideo(const Image& picture, int count) override {
    for (int i = 0; i < count; ++i) {
      std::vector<std::uint8_t> frame;
      frame.resize(16, 0);
      int chunks = 0;
      if (frames_ == 0) {
        appendPalette(frame);
        ++chunks;
      }
      if (i == 0) {
        appendByteRun(frame, picture);
        ++chunks;
      }
      set32(frame, 0, static_cast<std::uint32_t>(frame.size()));
      set16(frame, 4, kFrameMagic);
      set16(frame, 6, chunks);
      if (std::fwrite(frame.data(), 1, frame.size(), file_) != frame.size())
        return fail(MclErrorOutputFile, "cannot write " + settings_.videoFileName);
      // The header needs the file offsets of the first and second frames.
      if (frames_ == 0) firstFrame_ = offset_;
      if (frames_ == 1) secondFrame_ = offset_;
      offset_ += frame.size();
      ++frames_;
      // This is checked after the frame is written, since the header's frame count is 16 bits.
      if (frames_ > 65535) return fail(MclErrorArgument, "too many frames for FLIC");
    }
    return MclOk;
  }

  int writeAudio(const std::int16_t*, int, int, int) override { return MclOk; }  // FLIC has no sound
  int endVideo() override { return MclOk; }

  // The placeholder header is rewritten now that the size, frame count and frame offsets are
  // known.
  int finish() override {
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    set32(header, 0, static_cast<std::uint32_t>(offset_));
    set16(header, 4, kFlcMagic);
    set16(header, 6, frames_);
    set16(header, 8, settings_.width);
    set16(header, 10, settings_.height);
    set16(header, 12, 8);
    set32(header, 16, static_cast<std::uint32_t>(speed_));
    set16(header, 38, 1);
    set16(header, 40, 1);
    set32(header, 80, static_cast<std::uint32_t>(firstFrame_ ? firstFrame_ : kHeaderSize));
    // With a single frame, the second-frame offset repeats the first.
    set32(header, 84, static_cast<std::uint32_t>(secondFrame_ ? secondFrame_ : firstFrame_));
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    // The file is closed even when the seek or write failed, and both results count toward ok.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
      abort();
      return fail(MclErrorOutputFile, "cannot finish " + settings_.videoFileName);
    }
    return MclOk;
  }

  void abort() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove(settings_.videoFileName, ignored);
  }

  std::string lastError() const override { return error_; }

 private:
  int fail(int code, const std::string& message) {
    error_ = message;
    return code;
  }

  // This is a COLOR256 chunk with one packet of 256 RGB triples; index i splits back into r =
  // i/42, g = (i/6)%7 and b = i%6. Entries 252 to 255 are black. Levels scale to 0-255, so green 3
  // gives 127. The size is 778 bytes, which is already even.
  void appendPalette(std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    put32(out, 0);
    put16(out, kColor256);
    put16(out, 1);   // one packet
    out.push_back(0);  // skip nothing
    out.push_back(0);  // 0 means 256 colours
    for (int i = 0; i < 256; ++i) {
      int r = i / (kGreen * kBlue), g = (i / kBlue) % kGreen, b = i % kBlue;
      if (i >= kRed * kGreen * kBlue) r = g = b = 0;
      out.push_back(static_cast<std::uint8_t>(r * 255 / (kRed - 1)));
      out.push_back(static_cast<std::uint8_t>(g * 255 / (kGreen - 1)));
      out.push_back(static_cast<std::uint8_t>(b * 255 / (kBlue - 1)));
    }
    if (out.size() % 2) out.push_back(0);
    set32(out, start, static_cast<std::uint32_t>(out.size() - start));
  }

  // Maps each pixel through the colour tables, repeating the last row or column when the picture
  // is smaller than the set size. Each line starts with a zero count byte, then packets: a
  // positive count repeats the next byte, and a negative count copies that many literal bytes.
  void appendByteRun(std::vector<std::uint8_t>& out, const Image& picture) {
    const std::size_t start = out.size();
    put32(out, 0);
    put16(out, kByteRun);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(settings_.width));
    for (int y = 0; y < settings_.height; ++y) {
      const std::uint32_t* row = picture.row(std::min(y, picture.height - 1));
      for (int x = 0; x < settings_.width; ++x) {
        std::uint32_t p = row[std::min(x, picture.width - 1)];
        line[x] = static_cast<std::uint8_t>(redIndex_[(p >> 16) & 0xFF] + greenIndex_[(p >> 8) & 0xFF] +
                                            blueIndex_[p & 0xFF]);
      }
      out.push_back(0);  // packet count, unused by readers since the line width is known
      int x = 0;
      while (x < settings_.width) {
        int run = 1;
        while (x + run < settings_.width && run < 127 && line[x + run] == line[x]) ++run;
        if (run >= 3) {
          out.push_back(static_cast<std::uint8_t>(run));
          out.push_back(line[x]);
          x += run;
          continue;
        }
        // Literal bytes up to the next run of three.
        int literal = 0;
        while (x + literal < settings_.width && literal < 128) {
          int ahead = x + literal;
          // A literal stretch ends just before three equal bytes, so that run is encoded next.
          if (ahead + 2 < settings_.width && line[ahead] == line[ahead + 1] && line[ahead] == line[ahead + 2]) break;
          ++literal;
        }
        out.push_back(static_cast<std::uint8_t>(-literal));
        out.insert(out.end(), line.begin() + x, line.begin() + x + literal);
        x += literal;
      }
    }
    // Chunks are padded to an even length.
    if (out.size() % 2) out.push_back(0);
    set32(out, start, static_cast<std::uint32_t>(out.size() - start));
  }

  OutputSettings settings_;
  std::FILE* file_ = nullptr;
  std::string error_;
  int speed_ = 40;
  int frames_ = 0;
  // The file position where the next frame will start.
  std::size_t offset_ = 0;
  std::size_t firstFrame_ = 0;
  std::size_t secondFrame_ = 0;
  std::uint8_t redIndex_[256];
  std::uint8_t greenIndex_[256];
  std::uint8_t blueIndex_[256];
};

}  // namespace

std::unique_ptr<MediaSink> createFlicSink(const OutputSettings& settings) {
  return std::make_unique<FlicSink>(settings);
}

}  // namespace mcl
