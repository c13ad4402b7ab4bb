#pragma once
#include <cmath>
#include <functional>
#include <memory>

#include "engine/CaptureDevice.h"

namespace rwt::test {

// A stand-in for the player: every step yields one block of 1 024 sample
// frames of a 440 Hz tone and a picture of a red square moving over a blue
// background (or, for transparent captures, the pair of renderings over
// black and over white with a transparent background).
struct FakeCaptureScript {
  int stepsPerFrame = 2;       // FrameNum advances every this many steps
  int failFromStep = -1;       // from this step on no picture comes
  int stopAtStep = -1;         // the movie's stop command at this step
  std::function<void(int step)> atStep;
  int stepsTaken = 0;
  bool loadedSilenceFirst = false;
  std::string loadedMovie;
  int32_t gotoFrame = -1;
};

class FakeCaptureDevice : public ICaptureDevice {
 public:
  FakeCaptureDevice(const TCaptureConfig& config, std::shared_ptr<FakeCaptureScript> script, bool silence)
      : config_(config), script_(std::move(script)), silence_(silence) {}

  void LoadCaptureMovie(const std::string& name, const std::string&, double, bool) override {
    if (silence_) {
      script_->loadedSilenceFirst = script_->loadedMovie.empty();
    } else {
      script_->loadedMovie = name;
    }
  }
  void GotoFrame(int32_t frame) override { script_->gotoFrame = frame; }
  void Play() override { playing_ = true; }
  bool IsPlaying() override { return playing_; }
  int32_t FrameNum() override { return script_->stepsTaken / script_->stepsPerFrame; }
  void SetCaptureMute(bool) override {}

  TCaptureStep CaptureStep() override {
    int step = script_->stepsTaken++;
    if (script_->atStep) script_->atStep(step);
    TCaptureStep out;
    out.Sound.resize(4096);
    for (int i = 0; i < 1024; ++i, ++sample_) {
      auto v = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440 * sample_ / 44100.0));
      for (int c = 0; c < 2; ++c) {
        out.Sound[i * 4 + c * 2] = static_cast<uint8_t>(v & 0xFF);
        out.Sound[i * 4 + c * 2 + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
      }
    }
    if (script_->failFromStep >= 0 && step >= script_->failFromStep) return out;
    out.State = step == script_->stopAtStep ? 1 : 3;
    out.FrameRate = 176400.0 / out.Sound.size();
    const int x0 = (step * 2) % std::max(1, config_.Width - 20);
    if (config_.IsTransparent) {
      out.Pictures.push_back(Render(x0, 0x000000, 32));
      out.Pictures.push_back(Render(x0, 0xFFFFFF, 32));
    } else {
      out.Pictures.push_back(Render(x0, 0x0000C0, 24));
    }
    return out;
  }

  // The square is 20 x 20 at (x0, 10), colour 0xRRGGBB = 0xE01010.
  PlatformBitmap Render(int x0, uint32_t background, int bits) const {
    PlatformBitmap picture(config_.Width, config_.Height, bits);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        bool square = x >= x0 && x < x0 + 20 && y >= 10 && y < 30;
        uint32_t colour = square ? 0xE01010 : background;
        uint8_t* p = picture.row(y) + x * picture.bytesPerPixel();
        p[0] = colour & 0xFF, p[1] = (colour >> 8) & 0xFF, p[2] = (colour >> 16) & 0xFF;
        if (bits == 32) p[3] = 255;
      }
    return picture;
  }

 private:
  TCaptureConfig config_;
  std::shared_ptr<FakeCaptureScript> script_;
  bool silence_;
  bool playing_ = false;
  long sample_ = 0;
};

class FakeCaptureSystem : public ICaptureSystem {
 public:
  std::shared_ptr<FakeCaptureScript> script = std::make_shared<FakeCaptureScript>();
  TCaptureConfig mainConfig;
  std::unique_ptr<ICaptureDevice> CreateCapture(const TCaptureConfig& config) override {
    bool silence = config.Loop;
    if (!silence) mainConfig = config;
    return std::make_unique<FakeCaptureDevice>(config, script, silence);
  }
  void SetWaveOutPaused(bool) override {}
};

}  // namespace rwt::test
