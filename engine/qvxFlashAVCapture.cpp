#include "engine/qvxFlashAVCapture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "flashhost/ImportInterception.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/MemoryStream.h"
#include "platform/Resources.h"

namespace rwt {

namespace {

constexpr double kBytesPerSecond = 176400.0;  // 44 100 Hz, 16-bit stereo

// Process-global capture state: one player module, one sound path.
struct TCaptureSound {
  std::mutex lock;  // CaptureAudioLock
  std::vector<std::uint8_t> audio;  // CaptureAudio
  std::condition_variable blockArrived;
  std::atomic<bool> deviceOpen{false};
  std::atomic<std::uint32_t> sampleRate{44100};
  std::atomic<std::uint16_t> channels{2};
  std::atomic<std::uint16_t> sampleBits{16};
  std::atomic<double> lastBlockClock{0.0};
  std::atomic<double> waitingSince{-1.0};
  std::atomic<std::uint64_t> blocksWritten{0};
};

TCaptureSound& capture() {
  static TCaptureSound* instance = new TCaptureSound;
  return *instance;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string extensionOf(const std::string& path) {
  return lowerAscii(std::filesystem::path(path).extension().string());
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

com::ComPtr<com::MemoryStream> builtInMovie(const char* name) {
  std::optional<ResourceData> data = findResource(kBuiltInMovieType, name);
  if (!data) return com::ComPtr<com::MemoryStream>();
  return com::ComPtr<com::MemoryStream>(new com::MemoryStream(data->data, data->size));
}

void onOpenBefore(HWAVEOUT*, UINT, WAVEFORMATEX* format) {
  TCaptureSound& s = capture();
  s.deviceOpen = true;
  if (format != nullptr) {
    s.sampleRate = format->nSamplesPerSec;
    s.channels = format->nChannels;
    s.sampleBits = format->wBitsPerSample;
  }
}

void onWriteBefore(HWAVEOUT, const WAVEFORMATEX*, WAVEHDR* header, UINT, double) {
  if (header == nullptr || header->lpData == nullptr) return;
  DWORD count = header->dwBytesRecorded != 0 ? header->dwBytesRecorded : header->dwBufferLength;
  TCaptureSound& s = capture();
  std::lock_guard lock(s.lock);
  s.audio.insert(s.audio.end(), header->lpData, header->lpData + count);
}

void onWriteAfter(HWAVEOUT, const WAVEFORMATEX*, WAVEHDR*, UINT, double audioClockMs) {
  TCaptureSound& s = capture();
  // Hold every device again right after the block: the next step releases
  // them for exactly one more. The attempts are bounded so that a device the
  // system can no longer pause cannot hold the player's thread forever.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    EventLoop::main().processPendingMessages();
    if (rwt::SetWaveOutPaused(true) == rwtplayer::MMSYSERR_NOERROR) break;
  }
  s.lastBlockClock = audioClockMs;
  {
    std::lock_guard lock(s.lock);
    ++s.blocksWritten;
  }
  s.blockArrived.notify_all();
}

void onCloseBefore(HWAVEOUT) { capture().deviceOpen = false; }

}  // namespace

void InstallCaptureSoundHooks() {
  SetWaveOutOpenHooks(onOpenBefore, nullptr);
  SetWaveOutWriteHooks(onWriteBefore, onWriteAfter);
  SetWaveOutCloseHooks(onCloseBefore, nullptr);
  SetTimeQueryHooks(nullptr, nullptr);
}

std::uint32_t TqvxFlashAVCapture::SampleRate() { return capture().sampleRate; }
std::uint16_t TqvxFlashAVCapture::Channels() { return capture().channels; }
std::uint16_t TqvxFlashAVCapture::SampleBits() { return capture().sampleBits; }

std::size_t TqvxFlashAVCapture::PendingSoundBytes() {
  std::lock_guard lock(capture().lock);
  return capture().audio.size();
}

TqvxFlashAVCapture::TqvxFlashAVCapture() = default;

TqvxFlashAVCapture::~TqvxFlashAVCapture() {
  try {
    UnloadCaptureMovie();
  } catch (...) {
  }
  if (!temporaryPlayerFile_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporaryPlayerFile_, ignored);
  }
}

void TqvxFlashAVCapture::installHandlers() {
  OnFSCommand = [this](TFlashPlayerHost&, const std::string& command, const std::string&) {
    HandleFSCommand(command);
  };
  OnReadyStateChange = [this](TFlashPlayerHost&, std::int32_t newState) { isSWFReady_ = newState > 0; };
  InstallCaptureSoundHooks();
}

void TqvxFlashAVCapture::LoadCaptureMovie(const std::string& fileName, const std::string& variables,
                                          double timeSpeed, bool withEnterFrameMovie) {
  UnloadCaptureMovie();
  CreateWnd();
  // Paths are used as given (file systems here are case-sensitive); only the
  // extension and the "silence" keyword are compared without case.
  if (fileExists(fileName)) {
    installHandlers();
    rwt::SetTimeSpeed(timeSpeed);
    std::string extension = extensionOf(fileName);
    if (extension == ".swf") {
      SetMovie(fileName + variables);
    } else if (extension == ".flv") {
      if (fileExists(FLVPlayer)) {
        SetFlashVars("url=" + fileName);
        SetMovie(FLVPlayer);
      } else if (std::optional<ResourceData> player = findResource(kBuiltInMovieType, "FLVPLAYER")) {
        if (temporaryPlayerFile_.empty()) {
          std::string folder = std::filesystem::temp_directory_path().string();
          if (folder.empty() || folder.back() != '/') folder += '/';
          std::mt19937 random(std::random_device{}());
          for (unsigned number = random() % 1000;; ++number) {
            std::string candidate = folder + std::to_string(number) + ".swf";
            if (!std::filesystem::exists(candidate)) {
              temporaryPlayerFile_ = candidate;
              break;
            }
          }
          std::ofstream out(temporaryPlayerFile_, std::ios::binary);
          out.write(reinterpret_cast<const char*>(player->data), static_cast<std::streamsize>(player->size));
        }
        // No drive letters here: "driver" stays empty and "path" is the whole path.
        SetFlashVars("cmd=play&url=none&driver=&path=" + fileName);
        SetMovie(temporaryPlayerFile_);
      }
    }
    if (withEnterFrameMovie) {
      com::ComPtr<com::MemoryStream> fps = builtInMovie("FPS");
      if (fps) LoadLayerMovieFromStream(kEnterFrameLayer, fps.get());
    }
  } else if (lowerAscii(fileName) == "silence") {
    // The hooks go in here as well: with them the device is held after every
    // block from its very first one, so the number of blocks written before
    // the source starts never depends on timing.
    InstallCaptureSoundHooks();
    rwt::SetTimeSpeed(timeSpeed);
    com::ComPtr<com::MemoryStream> silence = builtInMovie("SILENCE");
    if (silence) {
      LoadMainMovieFromStream(silence.get());
      waitForSilenceSound();
    }
  }
}

// The source's clock starts at the tick of the first device open. Waiting here
// until the silent movie has opened the device and written its first blocks
// makes that tick, and every block before the source's first step, fixed
// before the source is loaded.
void TqvxFlashAVCapture::waitForSilenceSound() {
  TCaptureSound& s = capture();
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  std::uint64_t seen = s.blocksWritten;
  auto quietSince = std::chrono::steady_clock::now();
  while (elapsed() < std::chrono::milliseconds(kStepTimeoutMs)) {
    if (OpenWaveOutDeviceCount() == 0 || s.blocksWritten == 0) {
      SendMessage(rwtplayer::WM_PLAYER_HEARTBEAT, 1, 0);
      quietSince = std::chrono::steady_clock::now();
    } else if (s.blocksWritten != seen) {
      seen = s.blocksWritten;
      quietSince = std::chrono::steady_clock::now();
    } else if (GetWaveOutPaused() && std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(30)) {
      return;
    }
    EventLoop::main().processPendingMessages();
    std::unique_lock lock(s.lock);
    s.blockArrived.wait_for(lock, std::chrono::milliseconds(1));
  }
}

void TqvxFlashAVCapture::UnloadCaptureMovie() {
  LoadMovie(kEnterFrameLayer, " ");
  SetMovie(" ");
  CaptureState = kCaptureIdle;
  FrameEntered = true;
  isSWFReady_ = false;
  isFLVReady_ = false;
  enteredFrameCount_ = 0;
  capture().lastBlockClock = 0.0;
  capture().waitingSince = -1.0;
}

void TqvxFlashAVCapture::HandleFSCommand(const std::string& command) {
  std::string lower = lowerAscii(command);
  // The configured names are compared as stored: only lower-case ones can match.
  if (lower == FSCommand_Capture_Start || lower == "qvx_cmd_capture_start") {
    CaptureState = kCaptureRunning;
  } else if (lower == FSCommand_Capture_Pause || lower == "qvx_cmd_capture_pause") {
    CaptureState = kCaptureIdle;
  } else if (lower == FSCommand_Capture_Resume || lower == "qvx_cmd_capture_resume") {
    CaptureState = kCaptureRunning;
  } else if (lower == FSCommand_Capture_Stop || lower == "qvx_cmd_capture_stop") {
    CaptureState = kCaptureStopRequested;
  } else if (lower == "qvx_msg_enterframe") {
    FrameEntered = true;
    ++enteredFrameCount_;
    if (OnEnterFrame) OnEnterFrame(*this, enteredFrameCount_);
  } else if (lower == "qvx_msg_flv_playing") {
    isFLVReady_ = true;
  }
}

void TqvxFlashAVCapture::SetCaptureMute(bool mute) { SetSoundOutput(!mute); }

void TqvxFlashAVCapture::SetWaveOutPaused(bool paused) { rwt::SetWaveOutPaused(paused); }

void TqvxFlashAVCapture::waitForward() {
  TCaptureSound& s = capture();
  if (SequenceMode == smInteractive) return;
  if (IsPlaying()) {
    // Not halted: a later halt starts a new wait.
    s.waitingSince = -1.0;
    return;
  }
  double clock = s.lastBlockClock;
  if (s.waitingSince < 0) {
    s.waitingSince = clock;
  } else if (clock - s.waitingSince >= DurationOfWaitingForward * 1000.0) {
    Forward();
    Play();
    s.waitingSince = -1.0;
  }
}

double TqvxFlashAVCapture::CaptureStep(std::unique_ptr<TqvxFramesList>& pictures, std::vector<std::uint8_t>& sound,
                                       bool& frameEntered, std::int32_t& state) {
  TCaptureSound& s = capture();
  SendMessage(rwtplayer::WM_PLAYER_HEARTBEAT, 2, 0);
  pictures = std::make_unique<TqvxFramesList>();
  sound.clear();
  std::uint64_t blocksBefore = 0;
  {
    std::lock_guard lock(s.lock);
    blocksBefore = s.blocksWritten;
  }
  rwt::SetWaveOutPaused(false);
  waitForward();

  auto start = std::chrono::steady_clock::now();
  while (!GetWaveOutPaused()) {
    if (Movie() == " ") break;  // the movie was unloaded
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kStepTimeoutMs)) {
      state = SequenceMode == smFSCommand ? CaptureState : kCaptureUnconditional;
      frameEntered = FrameEntered;
      return 0.0;
    }
    EventLoop::main().processPendingMessages();
    // Sleeps until the block's hook has run, at most a millisecond, so that
    // the loop's messages keep turning meanwhile.
    std::unique_lock lock(s.lock);
    s.blockArrived.wait_for(lock, std::chrono::milliseconds(1), [&] { return s.blocksWritten != blocksBefore; });
  }

  if (IsTransparent) {
    std::unique_ptr<PlatformBitmap> overBlack, overWhite;
    if (GetFrameBitmapPair(overBlack, overWhite)) {
      pictures->Add(std::move(overBlack));
      pictures->Add(std::move(overWhite));
    }
  } else {
    std::unique_ptr<PlatformBitmap> picture;
    if (GetFrameBitmap(picture)) pictures->Add(std::move(picture));
  }

  double frameRate = 0.0;
  if (pictures->Count() != 0) {
    std::lock_guard lock(s.lock);
    sound.swap(s.audio);
    s.audio.clear();
    // A picture without sound (the movie was unloaded) has no block duration:
    // rate 0, which the driver treats as a step without a picture.
    frameRate = sound.empty() ? 0.0 : kBytesPerSecond / static_cast<double>(sound.size());
  }
  state = SequenceMode == smFSCommand ? CaptureState : kCaptureUnconditional;
  frameEntered = FrameEntered;
  FrameEntered = false;
  return frameRate;
}

std::intptr_t TqvxFlashAVCapture::WndProc(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam, std::intptr_t lParam) {
  if (message == rwtplayer::WM_PLAYER_HEARTBEAT) {
    if (OnTimer) OnTimer(*this, static_cast<std::uint32_t>(PendingSoundBytes()));
    if (wParam == 2) wParam = 1;
  }
  return DefaultHandler(message, wParam, lParam);
}

}  // namespace rwt
