#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ConversionDriver.h"

namespace rwt {

// What the main window shows: the GTK window when a display is available,
// otherwise nothing, or the tray hint as one updating line on a terminal.
class IMainWindowView {
 public:
  virtual ~IMainWindowView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetTrayActive(bool active) = 0;
  virtual void SetTrayHint(const std::string& hint) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void SetPreviewSize(int width, int height) = 0;
  virtual void ShowSummary(const std::vector<SummaryRow>& rows) = 0;
  // The preview shows the picture the driver offers now.
  virtual void RefreshPreview(const PlatformBitmap* picture) = 0;
  virtual void Close() = 0;

  // Raised when the user asks to stop (tray menu "&Stop", window closed).
  std::function<void()> OnStopRequested;
};

// The view for a window mode ("hide", "tray", anything else: normal). "hide"
// never opens a display; the others use GTK when a display can be opened and
// fall back to the terminal tray hint otherwise.
std::unique_ptr<IMainWindowView> CreateMainWindowView(const std::string& windowMode);

// The view without a window: tray hints go to stderr as one updating line
// when stderr is a terminal and showHint is set.
std::unique_ptr<IMainWindowView> CreateConsoleView(bool showHint);

}  // namespace rwt
