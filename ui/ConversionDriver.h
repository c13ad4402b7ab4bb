#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/PlatformBitmap.h"

namespace rwt {

// The three times a conversion reports, in seconds: sound taken from the
// player (skipped steps included), sound of the captured steps, wall clock
// since the players started.
struct ConversionTimes {
  double played = 0;
  double captured = 0;
  double consumed = 0;
};

// One row of the settings summary tree: its depth (0 for the top-level
// groups), its text and whether it is shown bold.
struct SummaryRow {
  int depth = 0;
  std::string text;
  bool bold = false;
};

// What the main window needs of the conversion driver. The real driver runs
// the player and the encoders; tests drive the window with a fake.
class IConversionDriver {
 public:
  virtual ~IConversionDriver() = default;

  // Loads the task file into the driver's task item; false when it cannot be
  // loaded (wrong identifier, missing source, bad values).
  virtual bool LoadTask(const std::string& taskPath) = 0;
  virtual int StageWidth() const = 0;
  virtual int StageHeight() const = 0;
  virtual double DurationOfConverting() const = 0;
  virtual std::vector<SummaryRow> Summary() const = 0;

  // Runs the loaded task; returns 1 when the conversion succeeded and 0 when
  // it was refused or failed. Keeps the event loop turning while it runs.
  virtual int32_t ExecuteTask() = 0;
  // Ends a running conversion at its next step, with a complete output.
  virtual void StopConversion() = 0;

  // Why the last run ended: the validation code or the library's result, and
  // one line in plain words.
  virtual int32_t LastStatus() const = 0;
  virtual std::string LastMessage() const = 0;

  // The latest picture of the movie for the preview, or null.
  virtual const PlatformBitmap* PreviewPicture() const = 0;

  std::function<void(const ConversionTimes&)> OnConvertingBegin;
  std::function<void(const ConversionTimes&, int32_t state)> OnConvertingProgress;
  std::function<void(const ConversionTimes&, int32_t state)> OnConvertingEnd;
};

}  // namespace rwt
