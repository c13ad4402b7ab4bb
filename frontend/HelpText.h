#pragma once

namespace rwt {

// The command-line help, as shown by "help" without a display and in the help page.
extern const char* const kHelpText;

}  // namespace rwt
