/*
 * Looks up the parsed command name in a table of names and short aliases, then calls the matching
 * command function with the whole options record.
 */
#include "frontend/Dispatch.h"

#include <array>
#include <initializer_list>

#include "frontend/Commands.h"

namespace rwt {

namespace {

struct CommandEntry {
  std::initializer_list<const char*> names;
  int (*run)(const CommandLineOptions&);
};

const std::array<CommandEntry, 13> kCommands{{
    {{"createtask", "ct"}, commands::createTask},
    {{"modifytask", "mt"}, commands::modifyTask},
    {{"deletetask", "dt"}, commands::deleteTask},
    {{"execute", "exe", "run"}, commands::execute},
    {{"stop"}, commands::stop},
    {{"getcodecs"}, commands::getCodecs},
    {{"help", "h", "?"}, commands::help},
    {{"home"}, commands::home},
    {{"createexamples", "ce"}, commands::createExamples},
    {{"deleteexamples", "de"}, commands::deleteExamples},
    {{"openexamples", "oe"}, commands::openExamples},
    {{"setsysenv"}, commands::setSystemPath},
    {{"resetsysenv"}, commands::resetSystemPath},
}};

}  // namespace

int dispatchCommand(const CommandLineOptions& options) {
  for (const CommandEntry& entry : kCommands) {
    for (const char* name : entry.names) {
      // Compared exactly; parseCommandLine has already lower-cased the command, so "CT" on the
      // command line reaches createTask.
      if (options.command == name) return entry.run(options);
    }
  }
  // An unknown command does nothing and ends with exit code 0.
  return 0;
}

}  // namespace rwt
