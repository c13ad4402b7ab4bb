#include "frontend/Commands.h"

namespace rwt::commands {

// Codec lists need the media-conversion library; not built yet.
int getCodecs(const CommandLineOptions&) { return 0; }

}  // namespace rwt::commands
