/*
 * Runs a built project program through the shell with every argument quoted. Its stdout and stderr
 * are redirected into files in a scratch TempDir, then read back together with the exit code once
 * the program ends.
 */
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace rwt::test {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Wraps the text in single quotes and turns each embedded quote into '\'', so it's becomes
// 'it'\''s'.
inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a built program of the project (from RWT_BIN_DIR) in the given folder,
// without a display, and collects its exit code, stdout and stderr.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingFolder = ".",
                                const std::string& environment = "") {
  TempDir scratch;
  // environment is inserted unquoted, so it may carry several VAR=value words for env.
  std::string command = "cd " + shellQuote(workingFolder) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                        environment + " " + shellQuote(std::string(RWT_BIN_DIR) + "/" + program);
  for (const std::string& argument : arguments) command += " " + shellQuote(argument);
  command += " >" + shellQuote(scratch.file("out")) + " 2>" + shellQuote(scratch.file("err"));
  int status = std::system(command.c_str());
  ProgramResult result;
  // A program ended by a signal, or one that could not be waited for, reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The scratch folder, and both files in it, are removed when the function returns.
  result.out = readFile(scratch.file("out"));
  result.err = readFile(scratch.file("err"));
  return result;
}

}  // namespace rwt::test
