#pragma once
#include "frontend/CommandLine.h"

// One function per command of the command line; each returns the exit code.
namespace rwt::commands {

int createTask(const CommandLineOptions& options);
int modifyTask(const CommandLineOptions& options);
int deleteTask(const CommandLineOptions& options);
int execute(const CommandLineOptions& options);
int stop(const CommandLineOptions& options);
int getCodecs(const CommandLineOptions& options);
int help(const CommandLineOptions& options);
int home(const CommandLineOptions& options);
int createExamples(const CommandLineOptions& options);
int deleteExamples(const CommandLineOptions& options);
int openExamples(const CommandLineOptions& options);
int setSystemPath(const CommandLineOptions& options);
int resetSystemPath(const CommandLineOptions& options);

}  // namespace rwt::commands
