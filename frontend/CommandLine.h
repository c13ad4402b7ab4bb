#pragma once
#include <functional>
#include <string>
#include <vector>

namespace rwt {

// The option values of one run, all strings, with their defaults.
struct CommandLineOptions {
  std::string command = "help";
  std::string sourceFile;
  std::string taskFile;
  std::string codecListFile;
  std::string format = "0";
  std::string videoCodec = "2";
  std::string audioCodec = "0";
  std::string section;
  std::string key;
  std::string value;
  std::string windowMode = "hide";
  std::string windowCaption = "Reelwright Command Line";
  std::string interval = "2000";
};

// Parses the arguments (without the program name): option names are matched
// after lower-casing, each takes the next argument as its value (empty past
// the end), a later occurrence wins, anything else is ignored, and an empty
// command becomes "help". afterEachArgument runs after every argument (the
// front end processes pending messages there).
CommandLineOptions parseCommandLine(const std::vector<std::string>& arguments,
                                    const std::function<void()>& afterEachArgument = {});

// The options of this process; the window reads mode, caption, interval and
// task file from here.
CommandLineOptions& processOptions();

std::string toLowerAscii(std::string text);

}  // namespace rwt
