#pragma once
#include <string>

namespace rwt {

// True when a graphical display is available (DISPLAY or WAYLAND_DISPLAY set).
bool hasDisplay();

// Asks the desktop to open a file, folder or web address with its default
// application (xdg-open), without waiting. Returns false if it could not start.
bool shellOpen(const std::string& target);

}  // namespace rwt
