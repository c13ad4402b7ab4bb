/*
 * Gives a main-window view for runs without a window: every view call does nothing except the tray
 * hint and Close. CreateConsoleView returns it. Close ends an open hint line with a newline, and
 * the destructor calls Close so later output starts on a fresh line.
 */
#include <unistd.h>

#include <cstdio>

#include "ui/MainWindowView.h"

namespace rwt {

namespace {

// No window: with showHint the tray hint becomes one line on a terminal's
// stderr, rewritten in place at every change.
class ConsoleView : public IMainWindowView {
 public:
  // The hint is shown only when requested and stderr is a terminal, because rewriting the line in
  // place needs one.
  explicit ConsoleView(bool showHint) : showHint_(showHint && isatty(STDERR_FILENO)) {}
  ~ConsoleView() override { Close(); }

  void SetCaption(const std::string&) override {}
  void SetVisible(bool) override {}
  void SetTrayActive(bool) override {}
  void SetTrayHint(const std::string& hint) override {
    // Only hints beginning with "Converting..." that differ from the last hint shown are written.
    if (!showHint_ || hint == lastHint_ || hint.rfind("Converting...", 0) != 0) return;
    lastHint_ = hint;
    // The carriage return goes back to the line start, and the escape code clears the rest of the
    // line, so a shorter hint leaves no leftover characters.
    std::fprintf(stderr, "\r%s\033[K", hint.c_str());
    std::fflush(stderr);
    lineOpen_ = true;
  }
  void SetStatusText(const std::string&) override {}
  void SetProgress(int) override {}
  void SetPreviewSize(int, int) override {}
  void ShowSummary(const std::vector<SummaryRow>&) override {}
  void RefreshPreview(const PlatformBitmap*) override {}
  void Close() override {
    if (lineOpen_) std::fputc('\n', stderr);
    lineOpen_ = false;
  }

 private:
  bool showHint_;
  bool lineOpen_ = false;
  std::string lastHint_;
};

}  // namespace

std::unique_ptr<IMainWindowView> CreateConsoleView(bool showHint) {
  return std::make_unique<ConsoleView>(showHint);
}

}  // namespace rwt
