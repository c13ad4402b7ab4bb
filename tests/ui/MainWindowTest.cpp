/*
 * Runs TfrmMain against a scripted fake driver and a view that records every call, then checks the
 * task file's [Interact] section, the view and the driver. The fake driver's ExecuteTask steps
 * through its times and pumps the main event loop after each step. This lets the window's interact
 * tick read commands and write progress while the conversion is still running. makeRun builds the
 * form from the task path, window mode, caption and interact interval, and each test tunes the
 * driver before calling Run.
 */
#include "ui/smain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/EventLoop.h"
#include "support/TempDir.h"
#include "task/IniStore.h"
#include "ui/InteractChannel.h"

namespace rwt {
namespace {

using test::TempDir;

std::string interactValue(const std::string& task, const std::string& key) {
  THexIniStore store(task);
  return store.ReadString("Interact", key, "<none>");
}

// Records what the window shows.
struct RecordingView : IMainWindowView {
  bool visible = false, trayActive = false, closed = false;
  std::string caption, hint, statusText;
  // These keep every value in call order, while hint and statusText hold only the latest one.
  std::vector<std::string> hints, statusTexts;
  // -1 means SetProgress was never called.
  int progress = -1;
  std::vector<SummaryRow> summary;
  void SetCaption(const std::string& c) override { caption = c; }
  void SetVisible(bool v) override { visible = v; }
  void SetTrayActive(bool a) override { trayActive = a; }
  void SetTrayHint(const std::string& h) override { hint = h, hints.push_back(h); }
  void SetStatusText(const std::string& t) override { statusText = t, statusTexts.push_back(t); }
  void SetProgress(int p) override { progress = p; }
  void SetPreviewSize(int, int) override {}
  void ShowSummary(const std::vector<SummaryRow>& rows) override { summary = rows; }
  void RefreshPreview(const PlatformBitmap*) override {}
  void Close() override { closed = true; }
};

// A driver that plays a scripted conversion: a number of steps, each with
// its times, pumping the event loop like the real one.
struct FakeDriver : IConversionDriver {
  std::string task;
  bool loads = true;
  int steps = 5;
  double secondsPerStep = 0.5;
  double duration = 10;
  int32_t result = 1;
  std::function<void(int step)> atStep;  // test hook inside the run
  bool stopRequested = false;
  // Set by StopConversion and checked before each step, so a stop takes effect at the next step.
  int executed = 0;
  int stepsRun = 0;
  // The Status value read right after OnConvertingBegin and again after OnConvertingEnd.
  std::vector<std::string> statusDuringRun;

  // Records the path, then returns loads through the comma operator.
  bool LoadTask(const std::string& path) override { return task = path, loads; }
  int StageWidth() const override { return 200; }
  int StageHeight() const override { return 100; }
  double DurationOfConverting() const override { return duration; }
  std::vector<SummaryRow> Summary() const override { return {{0, "[Group]", true}, {1, "[Row] = 1", false}}; }
  int32_t ExecuteTask() override {
    ++executed;
    ConversionTimes times;
    OnConvertingBegin(times);
    statusDuringRun.push_back(interactValue(task, "Status"));
    for (int step = 0; step < steps && !stopRequested; ++step) {
      if (atStep) atStep(step);
      ++stepsRun;
      // Each step adds secondsPerStep to played and captured and twice that to consumed. With the
      // default 5 steps of 0.5 s, the run ends at 2.5 s played and 5 s consumed.
      times.played += secondsPerStep;
      times.captured += secondsPerStep;
      times.consumed += 2 * secondsPerStep;
      OnConvertingProgress(times, 3);
      // Sleeping and pumping the main loop lets the form's timers fire inside the run, which the
      // command and stop tests rely on.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EventLoop::main().processPendingMessages();
    }
    OnConvertingEnd(times, 0);
    statusDuringRun.push_back(interactValue(task, "Status"));
    return result;
  }
  void StopConversion() override { stopRequested = true; }
  // 0 after a successful result and 2 otherwise, so the tests can tell LastStatus apart from
  // Status.
  int32_t LastStatus() const override { return result == 1 ? 0 : 2; }
  std::string LastMessage() const override { return result == 1 ? "Done." : "The source file does not exist."; }
  const PlatformBitmap* PreviewPicture() const override { return nullptr; }
};

struct FormRun {
  FakeDriver* driver;
  RecordingView* view;
  std::unique_ptr<TfrmMain> form;
};

FormRun makeRun(const std::string& task, const std::string& mode = "hide", const std::string& interval = "2000") {
  auto driver = std::make_unique<FakeDriver>();
  auto view = std::make_unique<RecordingView>();
  // The raw pointers are taken before ownership moves into the form, so they stay valid only as
  // long as form lives.
  FormRun run{driver.get(), view.get(), nullptr};
  run.form = std::make_unique<TfrmMain>(MainWindowOptions{task, mode, "My Caption", interval},
                                        std::move(driver), std::move(view));
  return run;
}

TEST(MainWindow, ASuccessfulRunMirrorsStatusProgressAndOutcome) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  test::writeFile(task, "[Identifier]\nTaskFileID=x\n");
  FormRun run = makeRun(task);
  run.driver->steps = 20;  // 10 s captured of 10 s
  run.form->Run();
  EXPECT_EQ(run.driver->executed, 1);
  // Status reads 1 once converting begins and 2 after the end callback. After Run returns it holds
  // the outcome, 1 for success.
  EXPECT_EQ(run.driver->statusDuringRun, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(interactValue(task, "Status"), "1");
  // 20 steps of 0.5 s give 10 s captured of the 10 s duration, hence 100 % and 20 s consumed.
  EXPECT_EQ(interactValue(task, "Progress"), "100");
  EXPECT_EQ(interactValue(task, "PlayedTime"), "10");
  EXPECT_EQ(interactValue(task, "CapturedTime"), "10");
  EXPECT_EQ(interactValue(task, "ConsumedTime"), "20");
  EXPECT_EQ(interactValue(task, "LastStatus"), "0");
  EXPECT_EQ(interactValue(task, "Message"), "Done.");
  EXPECT_EQ(run.view->statusText, "Finished!");
  EXPECT_EQ(run.view->statusTexts.front(), "Ready");
  // statusTexts[0] is set at creation and [1] when conversion starts; later entries are progress
  // texts.
  EXPECT_EQ(run.view->statusTexts[1], "Start converting...");
  EXPECT_EQ(run.view->summary.size(), 2u);
  EXPECT_TRUE(run.view->closed);
}

TEST(MainWindow, AFailedRunWritesStatusZeroAndTheReason) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  FormRun run = makeRun(task);
  // A result of 0 makes Status 0, and the fake's LastStatus and LastMessage take their failure
  // values.
  run.driver->result = 0;
  run.form->Run();
  EXPECT_EQ(interactValue(task, "Status"), "0");
  EXPECT_EQ(interactValue(task, "LastStatus"), "2");
  EXPECT_EQ(interactValue(task, "Message"), "The source file does not exist.");
}

TEST(MainWindow, ATaskThatDoesNotLoadGetsMinusTwoAndNoRun) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  FormRun run = makeRun(task);
  run.driver->loads = false;
  auto start = std::chrono::steady_clock::now();
  run.form->Run();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.driver->executed, 0);
  // A task that could not be loaded gets -2 as both Status and LastStatus, and ExecuteTask is
  // never called.
  EXPECT_EQ(interactValue(task, "Status"), "-2");
  EXPECT_EQ(interactValue(task, "LastStatus"), "-2");
  // Load at the first tick, close at the next.
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

TEST(MainWindow, StopCommandEndsTheRunWhichStillWritesItsResult) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  // A 20 ms interval lets the command be seen long before the 100000 steps could finish.
  FormRun run = makeRun(task, "hide", "20");
  run.driver->steps = 100000;
  run.driver->atStep = [&](int step) {
    // Written from inside the run, so only the interact tick pumped by the fake can pick it up.
    if (step == 10) interact::writeCommand(task, "STOP");
  };
  auto start = std::chrono::steady_clock::now();
  run.form->Run();
  EXPECT_TRUE(run.driver->stopRequested);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The command is cleared, and the run that ended early still writes a successful Status and
  // Progress 100.
  EXPECT_EQ(interactValue(task, "Command"), "");
  EXPECT_EQ(interactValue(task, "Status"), "1");
  EXPECT_EQ(interactValue(task, "Progress"), "100");
}

TEST(MainWindow, OtherCommandsAreClearedAndIgnored) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  FormRun run = makeRun(task, "hide", "abc");  // not a number: every 2 ms
  run.driver->steps = 60;
  run.driver->atStep = [&](int step) {
    if (step == 5) interact::writeCommand(task, "pause");
  };
  run.form->Run();
  // pause is not acted on: it is cleared, but all 60 steps still run.
  EXPECT_EQ(run.driver->stepsRun, 60);
  EXPECT_EQ(interactValue(task, "Command"), "");
  EXPECT_EQ(interactValue(task, "Status"), "1");
}

TEST(MainWindow, AnInvalidIntervalMakesTheInteractTickRunEveryTwoMilliseconds) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  FormRun run = makeRun(task, "hide", "abc");
  run.driver->steps = 100000;
  std::chrono::steady_clock::time_point written;
  run.driver->atStep = [&](int step) {
    if (step == 3) {
      // Lowercase stop is accepted too.
      interact::writeCommand(task, "stop");
      written = std::chrono::steady_clock::now();
    }
  };
  run.form->Run();
  EXPECT_TRUE(run.driver->stopRequested);
  // With the 2 ms fallback tick, the stop is acted on within 200 ms of being written.
  EXPECT_LT(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(200));
}

TEST(MainWindow, AStaleStopIsClearedAtCreation) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  // A stop left in the file before the form exists.
  interact::writeCommand(task, "stop");
  FormRun run = makeRun(task, "hide", "5");
  // Construction alone clears the command and zeroes Status, Progress and PlayedTime.
  EXPECT_EQ(interactValue(task, "Command"), "");
  EXPECT_EQ(interactValue(task, "Status"), "0");
  EXPECT_EQ(interactValue(task, "Progress"), "0");
  EXPECT_EQ(interactValue(task, "PlayedTime"), "0");
  run.form->Run();
  // Because the stale stop was cleared, all five default steps run.
  EXPECT_EQ(run.driver->stepsRun, run.driver->steps);
  EXPECT_EQ(interactValue(task, "Status"), "1");
}

TEST(MainWindow, ProgressTextsRoundToTheNearestEven) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  FormRun run = makeRun(task);
  run.driver->steps = 1;
  run.driver->secondsPerStep = 2.5;  // 25 %, captured 2.5 → 2, consumed 5
  run.driver->duration = 10;
  run.form->Run();
  // 2.5 of 10 seconds is 25 %.
  EXPECT_EQ(run.view->hint, "Converting...25%");
  // statusTexts[2] is the first progress text. The captured 2.5 is shown as 2 because halves go to
  // the even neighbour, while 5 needs no rounding.
  EXPECT_EQ(run.view->statusTexts[2], "Converting: 25% ... Captured/Consumed: 2/5 seconds");

  FormRun noDuration = makeRun(task);
  noDuration.driver->steps = 1;
  // A zero duration gives 0 % instead of dividing by it. hints[1] is the first progress hint,
  // after the caption in hints[0].
  noDuration.driver->duration = 0;
  noDuration.form->Run();
  EXPECT_EQ(noDuration.view->hints[1], "Converting...0%");
}

TEST(MainWindow, WindowModesChooseWindowAndTrayIcon) {
  struct Case {
    const char* mode;
    bool visible, tray;
  };
  // Only tray shows the tray icon, only hide and tray hide the window, and an unknown mode behaves
  // like normal. In every mode the caption is also the first tray hint.
  for (const Case& c : {Case{"hide", false, false}, Case{"tray", false, true}, Case{"normal", true, false},
                        Case{"other", true, false}}) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    FormRun run = makeRun(dir.file("t.tsk"), c.mode);
    EXPECT_EQ(run.view->visible, c.visible);
    EXPECT_EQ(run.view->trayActive, c.tray);
    EXPECT_EQ(run.view->caption, "My Caption");
    EXPECT_EQ(run.view->hint, "My Caption");
  }
}

TEST(MainWindow, TheTrayStopClosesTheRun) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  FormRun run = makeRun(task, "tray");
  run.driver->steps = 100000;
  run.driver->atStep = [&](int step) {
    // Triggers the view's stop request, as the tray icon would, from inside the run.
    if (step == 5) run.view->OnStopRequested();
  };
  run.form->Run();
  EXPECT_TRUE(run.driver->stopRequested);
  // The tray icon is switched off once the run ends, and the result is still written.
  EXPECT_FALSE(run.view->trayActive);
  EXPECT_EQ(interactValue(task, "Status"), "1");
}

}  // namespace
}  // namespace rwt
