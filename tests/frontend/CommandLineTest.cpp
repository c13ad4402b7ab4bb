/*
 * Tests the command-line parser. It checks the defaults and each option's short and long
 * spellings, with a dash or slash prefix and in any case. It also checks that only command and
 * window-mode values are lowercased, and what happens with repeats, unknown arguments, option-like
 * values, a missing final value and the per-argument callback.
 */
#include "frontend/CommandLine.h"

#include <gtest/gtest.h>

namespace rwt {
namespace {

// Taking a vector by value lets tests pass braced lists directly.
CommandLineOptions parse(std::vector<std::string> arguments) { return parseCommandLine(arguments); }

TEST(CommandLine, DefaultsAndEmptyCommandBecomesHelp) {
  CommandLineOptions options = parse({});
  EXPECT_EQ(options.command, "help");
  EXPECT_EQ(options.format, "0");
  EXPECT_EQ(options.videoCodec, "2");
  EXPECT_EQ(options.audioCodec, "0");
  EXPECT_EQ(options.windowMode, "hide");
  EXPECT_EQ(options.windowCaption, "Reelwright Command Line");
  EXPECT_EQ(options.interval, "2000");
  // An empty command value also falls back to help.
  EXPECT_EQ(parse({"-cmd", ""}).command, "help");
}

// The member pointer lets one loop check every option against its own field.
struct SpellingCase {
  std::vector<std::string> arguments;
  std::string CommandLineOptions::*field;
  const char* expected;
};

TEST(CommandLine, EverySpellingSetsItsValue) {
  using O = CommandLineOptions;
  // Command and window mode values are lowercased; every other value keeps its case, as "Mixed
  // Case" shows.
  const SpellingCase cases[] = {
      {{"-cmd", "Stop"}, &O::command, "stop"},
      {{"-COMMAND", "CreateTask"}, &O::command, "createtask"},
      {{"/cmd", "x"}, &O::command, "x"},
      {{"/Command", "y"}, &O::command, "y"},
      {{"-sf", "A.swf"}, &O::sourceFile, "A.swf"},
      {{"-SourceFile", "B.swf?x=1"}, &O::sourceFile, "B.swf?x=1"},
      {{"/sf", "c"}, &O::sourceFile, "c"},
      {{"/sourcefile", "d"}, &O::sourceFile, "d"},
      {{"-tf", "T.tsk"}, &O::taskFile, "T.tsk"},
      {{"-taskfile", "u"}, &O::taskFile, "u"},
      {{"/TF", "v"}, &O::taskFile, "v"},
      {{"/taskfile", "w"}, &O::taskFile, "w"},
      {{"-cl", "L.lst"}, &O::codecListFile, "L.lst"},
      {{"-codeclist", "m"}, &O::codecListFile, "m"},
      {{"/cl", "n"}, &O::codecListFile, "n"},
      {{"/codeclist", "o"}, &O::codecListFile, "o"},
      {{"-fmt", "3"}, &O::format, "3"},
      {{"-format", "4"}, &O::format, "4"},
      {{"/fmt", "5"}, &O::format, "5"},
      {{"/format", "6"}, &O::format, "6"},
      {{"-vcodec", "XVID"}, &O::videoCodec, "XVID"},
      {{"/VCODEC", "1"}, &O::videoCodec, "1"},
      {{"-acodec", "85"}, &O::audioCodec, "85"},
      {{"/acodec", "17"}, &O::audioCodec, "17"},
      {{"-sec", "S"}, &O::section, "S"},
      {{"-section", "T"}, &O::section, "T"},
      {{"/sec", "U"}, &O::section, "U"},
      {{"/section", "V"}, &O::section, "V"},
      {{"-key", "K"}, &O::key, "K"},
      {{"/key", "L"}, &O::key, "L"},
      {{"-value", "Mixed Case"}, &O::value, "Mixed Case"},
      {{"/value", "N"}, &O::value, "N"},
      {{"-wm", "Normal"}, &O::windowMode, "normal"},
      {{"-winmode", "TRAY"}, &O::windowMode, "tray"},
      {{"/wm", "hide"}, &O::windowMode, "hide"},
      {{"/winmode", "X"}, &O::windowMode, "x"},
      {{"-wp", "My Caption"}, &O::windowCaption, "My Caption"},
      {{"-wincaption", "C2"}, &O::windowCaption, "C2"},
      {{"/wp", "C3"}, &O::windowCaption, "C3"},
      {{"/wincaption", "C4"}, &O::windowCaption, "C4"},
      {{"-i", "500"}, &O::interval, "500"},
      {{"-interval", "600"}, &O::interval, "600"},
      {{"/i", "700"}, &O::interval, "700"},
      {{"/interval", "800"}, &O::interval, "800"},
  };
  for (const SpellingCase& c : cases) {
    EXPECT_EQ(parse(c.arguments).*(c.field), c.expected) << c.arguments[0];
  }
}

TEST(CommandLine, LaterOptionWinsAndUnknownArgumentsAreIgnored) {
  // stray, --tf and -tf=b are not recognized and skipped; of the three -tf options the last one
  // wins.
  CommandLineOptions options = parse({"stray", "-tf", "a.tsk", "--tf", "-tf=b", "-tf", "c.tsk"});
  EXPECT_EQ(options.taskFile, "c.tsk");
}

TEST(CommandLine, AValueIsNeverReadAsAnOption) {
  // -value takes the next argument whatever it looks like, so -cmd is consumed as its value and
  // command stays help.
  CommandLineOptions options = parse({"-value", "-cmd", "-key", "K"});
  EXPECT_EQ(options.value, "-cmd");
  EXPECT_EQ(options.command, "help");
  EXPECT_EQ(options.key, "K");
}

TEST(CommandLine, ValuePastTheEndIsEmpty) {
  // The trailing -sf has nothing after it and sets sourceFile to empty, replacing x.swf.
  CommandLineOptions options = parse({"-sf", "x.swf", "-sf"});
  EXPECT_EQ(options.sourceFile, "");
}

TEST(CommandLine, CallbackRunsAfterEachArgument) {
  int calls = 0;
  parseCommandLine({"-cmd", "stop", "-tf", "x", "junk"}, [&] { ++calls; });
  // Five arguments but three calls: one for each option together with its value, and one for the
  // ignored junk.
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace rwt
