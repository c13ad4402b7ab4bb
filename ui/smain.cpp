/*
 * Runs one conversion task under two one-shot Timers. The execute timer steps through load, run
 * and close, and the interact timer publishes progress and polls the task file for a stop command.
 * Driver callbacks update progress_ and times_, which the interact tick writes out and the view
 * displays. Close is the single shutdown path, reached from a view stop request, a "stop" command
 * or the last execute step, and it ends the loop that Run started.
 */
#include "ui/smain.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/EventLoop.h"
#include "ui/InteractChannel.h"
#include "ui/Timer.h"

namespace rwt {

namespace {

constexpr unsigned kExecuteIntervalMs = 150;
constexpr unsigned kInvalidIntervalMs = 2;

// The whole text must be a non-negative integer: "2000" gives 2000, while "abc", "12x" and "-5"
// all give 2 ms.
unsigned intervalFrom(const std::string& text) {
  try {
    size_t used = 0;
    long value = std::stol(text, &used);
    if (used == text.size() && value >= 0) return static_cast<unsigned>(value);
  } catch (...) {
    // Not a number: the fixed fallback below.
  }
  return kInvalidIntervalMs;
}

std::string toLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TfrmMain::TfrmMain(MainWindowOptions options, std::unique_ptr<IConversionDriver> driver,
                   std::unique_ptr<IMainWindowView> view)
    : options_(std::move(options)), driver_(std::move(driver)), view_(std::move(view)) {
  FormCreate();
}

// The timers go first because their callbacks call into view_ and driver_; they must be removed
// before those two are destroyed.
TfrmMain::~TfrmMain() {
  tmrExecute_.reset();
  tmrInteract_.reset();
  view_.reset();
  driver_.reset();
}

void TfrmMain::FormCreate() {
  driver_->OnConvertingBegin = [this](const ConversionTimes& t) { ConvertingBegin(t); };
  driver_->OnConvertingProgress = [this](const ConversionTimes& t, int32_t s) { ConvertingProgress(t, s); };
  driver_->OnConvertingEnd = [this](const ConversionTimes& t, int32_t s) { ConvertingEnd(t, s); };

  std::string mode = toLower(options_.windowMode);
  // "hide" and "tray" both keep the window hidden, and only "tray" shows the icon; the mode is
  // compared in lower case.
  view_->SetVisible(mode != "hide" && mode != "tray");
  view_->SetTrayActive(mode == "tray");
  view_->SetCaption(options_.caption);
  view_->SetTrayHint(options_.caption);
  view_->SetStatusText("Ready");
  // A stop request from the view closes the whole run.
  view_->OnStopRequested = [this] { Close(); };

  tmrExecute_ = std::make_unique<Timer>(kExecuteIntervalMs, [this] { ExecuteTick(); });
  tmrInteract_ = std::make_unique<Timer>(intervalFrom(options_.interval), [this] { InteractTick(); });

  status_ = 0;
  progress_ = 0;
  times_ = {};
  WriteStatus(interact::kStatusCreated);
  interact::writeProgress(options_.taskPath, 0, 0, 0, 0);
  // A stale command of an earlier run is not obeyed.
  interact::takeCommand(options_.taskPath);

  tmrExecute_->Enable();
  tmrInteract_->Enable();
}

void TfrmMain::Run() {
  // Skips the loop when Close has already run, because its quit came before the loop started.
  if (!closed_) EventLoop::main().run();
}

void TfrmMain::Close() {
  // A second call, for example a stop command arriving during shutdown, does nothing.
  if (closed_) return;
  closed_ = true;
  driver_->StopConversion();
  view_->SetTrayActive(false);
  // The timers are disabled before quitting, so no tick can fire after the close.
  tmrInteract_->Disable();
  tmrExecute_->Disable();
  view_->Close();
  EventLoop::main().quit();
}

void TfrmMain::WriteStatus(int32_t status) {
  status_ = status;
  interact::writeStatus(options_.taskPath, status);
}

// Each tick performs one step and then re-arms the timer: step 0 loads, step 1 runs, and the next
// tick closes. A failed load jumps straight to the close step after recording kStatusTaskNotLoaded
// and the driver's message.
void TfrmMain::ExecuteTick() {
  switch (executeStep_) {
    case 0:
      if (driver_->LoadTask(options_.taskPath)) {
        executeStep_ = 1;
        view_->SetPreviewSize(driver_->StageWidth(), driver_->StageHeight());
        view_->ShowSummary(driver_->Summary());
      } else {
        executeStep_ = 2;
        WriteStatus(interact::kStatusTaskNotLoaded);
        interact::writeOutcome(options_.taskPath, interact::kStatusTaskNotLoaded,
                               driver_->LastMessage());
      }
      break;
    case 1: {
      executeStep_ = 2;
      int32_t result = driver_->ExecuteTask();
      WriteStatus(result);
      interact::writeOutcome(options_.taskPath, driver_->LastStatus(), driver_->LastMessage());
      break;
    }
    default:
      Close();
      return;
  }
  if (!closed_) tmrExecute_->Enable();
}

// Publishes the latest progress, then reads and clears the command. "stop" matches in any case,
// and any other command is consumed and ignored.
void TfrmMain::InteractTick() {
  interact::writeProgress(options_.taskPath, progress_, times_.played, times_.captured, times_.consumed);
  std::string command = interact::takeCommand(options_.taskPath);
  if (toLower(command) == "stop") {
    Close();
    return;
  }
  if (!closed_) tmrInteract_->Enable();
}

void TfrmMain::ConvertingBegin(const ConversionTimes&) {
  interact::writeProgress(options_.taskPath, 0, 0, 0, 0);
  WriteStatus(interact::kStatusConverting);
  view_->SetStatusText("Start converting...");
  // Enable does nothing when the timer is already armed.
  if (!closed_) tmrInteract_->Enable();
}

void TfrmMain::ConvertingProgress(const ConversionTimes& times, int32_t) {
  // With a duration of 120 s, 30 s captured gives 25. 130 s captured gives 108.3, which is clamped
  // to 100, and 24.6 rounds to 25.
  double duration = driver_->DurationOfConverting();
  // Without a duration there is no end to measure against: progress stays 0.
  double percent = duration > 0 ? times.captured * 100.0 / duration : 0.0;
  progress_ = static_cast<int>(std::nearbyint(std::clamp(percent, 0.0, 100.0)));
  times_ = times;
  view_->SetProgress(progress_);
  view_->SetTrayHint("Converting..." + std::to_string(progress_) + "%");
  view_->SetStatusText("Converting: " + std::to_string(progress_) + "% ... Captured/Consumed: " +
                       std::to_string(static_cast<long long>(std::nearbyint(times.captured))) + "/" +
                       std::to_string(static_cast<long long>(std::nearbyint(times.consumed))) +
                       " seconds");
  view_->RefreshPreview(driver_->PreviewPicture());
}

void TfrmMain::ConvertingEnd(const ConversionTimes& times, int32_t) {
  times_ = times;
  interact::writeProgress(options_.taskPath, 100, times_.played, times_.captured, times_.consumed);
  progress_ = 100;
  WriteStatus(interact::kStatusFinished);
  view_->SetProgress(100);
  view_->SetStatusText("Finished!");
  // Once the timer is off, Command is no longer polled and the file keeps the final progress.
  tmrInteract_->Disable();
}

}  // namespace rwt
