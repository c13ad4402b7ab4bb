/*
 * Maps command-line arguments onto the string fields of CommandLineOptions. A table lists each
 * option's spellings and the member it fills through a pointer-to-member, and findOption looks up
 * a lower-cased argument in that table. parseCommandLine walks the arguments and stores each
 * option's following argument. processOptions keeps the process-wide result.
 */
#include "frontend/CommandLine.h"

#include <array>
#include <initializer_list>

namespace rwt {

namespace {

struct OptionSpelling {
  std::initializer_list<const char*> spellings;
  std::string CommandLineOptions::*field;
  bool lowerCased;
};

// The array bound must equal the number of rows; parseCommandLine writes each field pointer
// through options.*field.
const std::array<OptionSpelling, 13> kOptions{{
    {{"-cmd", "-command", "/cmd", "/command"}, &CommandLineOptions::command, true},
    {{"-sf", "-sourcefile", "/sf", "/sourcefile"}, &CommandLineOptions::sourceFile, false},
    {{"-tf", "-taskfile", "/tf", "/taskfile"}, &CommandLineOptions::taskFile, false},
    {{"-cl", "-codeclist", "/cl", "/codeclist"}, &CommandLineOptions::codecListFile, false},
    {{"-fmt", "-format", "/fmt", "/format"}, &CommandLineOptions::format, false},
    {{"-vcodec", "/vcodec"}, &CommandLineOptions::videoCodec, false},
    {{"-acodec", "/acodec"}, &CommandLineOptions::audioCodec, false},
    {{"-sec", "-section", "/sec", "/section"}, &CommandLineOptions::section, false},
    {{"-key", "/key"}, &CommandLineOptions::key, false},
    {{"-value", "/value"}, &CommandLineOptions::value, false},
    {{"-wm", "-winmode", "/wm", "/winmode"}, &CommandLineOptions::windowMode, true},
    {{"-wp", "-wincaption", "/wp", "/wincaption"}, &CommandLineOptions::windowCaption, false},
    {{"-i", "-interval", "/i", "/interval"}, &CommandLineOptions::interval, false},
}};

const OptionSpelling* findOption(const std::string& lowered) {
  for (const OptionSpelling& option : kOptions) {
    for (const char* spelling : option.spellings) {
      if (lowered == spelling) return &option;
    }
  }
  return nullptr;
}

}  // namespace

// Only the ASCII letters A to Z change; every other byte, UTF-8 sequences included, passes through
// unchanged.
std::string toLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

CommandLineOptions parseCommandLine(const std::vector<std::string>& arguments,
                                    const std::function<void()>& afterEachArgument) {
  CommandLineOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (const OptionSpelling* option = findOption(toLowerAscii(arguments[i]))) {
      // The next argument is taken even when it looks like an option: "-cmd -sf a.swf" sets
      // command to "-sf" and then ignores "a.swf".
      ++i;
      std::string value = i < arguments.size() ? arguments[i] : std::string();
      options.*(option->field) = option->lowerCased ? toLowerAscii(value) : value;
    }
    // Runs once per loop pass, so an option name and its value count as one argument.
    if (afterEachArgument) afterEachArgument();
  }
  // Covers a "-cmd" given as the last argument or followed by an empty argument.
  if (options.command.empty()) options.command = "help";
  return options;
}

CommandLineOptions& processOptions() {
  static CommandLineOptions options;
  return options;
}

}  // namespace rwt
