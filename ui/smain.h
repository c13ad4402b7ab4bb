#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ui/ConversionDriver.h"
#include "ui/MainWindowView.h"

namespace rwt {

class Timer;

struct MainWindowOptions {
  std::string taskPath;
  std::string windowMode = "hide";
  std::string caption = "Reelwright Command Line";
  std::string interval = "2000";
};

// The main window of a run: loads the task through the driver, runs it,
// shows progress, mirrors status, progress and times into the task file's
// [Interact] section and obeys Command=stop. Two timers drive it: the execute
// timer (150 ms) steps through load, run and close; the interact timer does
// the periodic exchange through the task file.
class TfrmMain {
 public:
  TfrmMain(MainWindowOptions options, std::unique_ptr<IConversionDriver> driver,
           std::unique_ptr<IMainWindowView> view);
  ~TfrmMain();
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Runs the event loop until the window closes.
  void Run();
  // Stops the driver and ends the loop.
  void Close();

  int32_t Status() const { return status_; }
  int Progress() const { return progress_; }

 private:
  void FormCreate();
  void ExecuteTick();
  void InteractTick();
  void ConvertingBegin(const ConversionTimes& times);
  void ConvertingProgress(const ConversionTimes& times, int32_t state);
  void ConvertingEnd(const ConversionTimes& times, int32_t state);
  void WriteStatus(int32_t status);

  MainWindowOptions options_;
  std::unique_ptr<IConversionDriver> driver_;
  std::unique_ptr<IMainWindowView> view_;
  std::unique_ptr<Timer> tmrExecute_;
  std::unique_ptr<Timer> tmrInteract_;
  int executeStep_ = 0;  // 0 load, 1 run, 2 close
  bool closed_ = false;
  int32_t status_ = 0;
  int progress_ = 0;
  ConversionTimes times_;
};

}  // namespace rwt
