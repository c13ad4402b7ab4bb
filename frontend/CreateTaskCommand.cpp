#include "frontend/Commands.h"

namespace rwt::commands {

// Task creation needs the source readers and the task item; not built yet.
int createTask(const CommandLineOptions&) { return 0; }

}  // namespace rwt::commands
