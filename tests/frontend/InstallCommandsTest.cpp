/*
 * Tests the install-related commands. It checks the text of the generated example scripts and that
 * running the built program creates and deletes an examples folder beside it. It also checks
 * adding and removing a folder in a colon-separated path string, and editing only the PATH line of
 * an environment file named by an environment variable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "frontend/ExampleScripts.h"
#include "frontend/SystemPath.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

using test::readFile;
using test::runProgram;
using test::TempDir;
using test::writeFile;

// Directory of the built program with a trailing slash, so names can be appended.
const std::string kBin = std::string(RWT_BIN_DIR) + "/";

TEST(ExampleScripts, NineScriptsInOrderCallingTheBareProgramName) {
  // Script text names files under the folder passed in, while the program itself is called by its
  // bare name.
  std::vector<ExampleScript> scripts = buildExampleScripts("/opt/rwt/examples/");
  std::vector<std::string> names;
  for (const auto& script : scripts) names.push_back(script.fileName);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "example_clock2gif.sh", "example_clock2gif_stop.sh", "example_afro2avi_xvid.sh",
                       "example_afro2avi_transparent.sh", "example_vorzakh2avi_xvid.sh", "example_vorzakh2flv.sh",
                       "example_matrix2dvd.sh", "example_brown2avi_flashvars.sh", "example_get_avicodecs.sh"}));
  EXPECT_EQ(scripts[0].text,
            "#!/bin/sh\n"
            "echo This example file locate at \"installation directory/examples\"\n"
            "echo This example will convert clock.swf to a transparent Animated GIF format file\n"
            "printf 'Press Enter to continue . . . '; read -r _\n"
            "rwtcmdln -cmd createtask -sourcefile \"/opt/rwt/examples/clock.swf\" -taskfile "
            "\"/opt/rwt/examples/clock2gif.tsk\" -format 6\n"
            "rwtcmdln -cmd modifytask -taskfile \"/opt/rwt/examples/clock2gif.tsk\" -section "
            "Target_GeneralSettings -key DurationOfConverting -value 5\n"
            "rwtcmdln -cmd modifytask -taskfile \"/opt/rwt/examples/clock2gif.tsk\" -section "
            "Target_GeneralSettings -key IsTransparent -value 1\n"
            "rwtcmdln -cmd execute -taskfile \"/opt/rwt/examples/clock2gif.tsk\" -winmode normal -interval 2000\n"
            "rwtcmdln -cmd deletetask -taskfile \"/opt/rwt/examples/clock2gif.tsk\"\n");
  EXPECT_EQ(scripts[1].text, "#!/bin/sh\nrwtcmdln -cmd stop -taskfile \"/opt/rwt/examples/clock2gif.tsk\"\n");
  // One spelling of the transparent task's name throughout.
  EXPECT_EQ(scripts[3].text.find("Transparent.tsk"), std::string::npos);
  // The query string with ?, & and = must stay whole inside double quotes.
  EXPECT_NE(scripts[7].text.find("\"/opt/rwt/examples/brown.swf?count=300&memo=memo=Test!\""), std::string::npos);
}

TEST(InstallCommands, CreateTwiceThenDeleteLeavesNothing) {
  std::string folder = kBin + "examples/";
  // Running twice checks that creating is repeatable and prints nothing.
  for (int run = 0; run < 2; ++run) {
    test::ProgramResult result = runProgram("rwtcmdln", {"-cmd", "createexamples"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out + result.err, "");
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    // Every generated script must be executable by its owner.
    EXPECT_TRUE(info.st_mode & S_IXUSR) << entry.path();
  }
  // Exactly the nine scripts, nothing more.
  EXPECT_EQ(files, 9u);
  EXPECT_NE(readFile(folder + "example_matrix2dvd.sh").find("-section Target_VideoSettings -key AspectRatioMode -value 2"),
            std::string::npos);
  // The command de removes the whole folder.
  EXPECT_EQ(runProgram("rwtcmdln", {"-cmd", "de"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

struct PathCase {
  const char* path;
  const char* folder;
  const char* added;    // "" when nothing is added
  const char* removed;  // "" when nothing is removed
};

TEST(SystemPath, AddsOnceAndRemovesOnlyAfterASeparator) {
  const PathCase cases[] = {
      {"/usr/bin:/bin", "/opt/rwt/", "/usr/bin:/bin:/opt/rwt/", ""},
      {"/usr/bin:/opt/rwt/", "/opt/rwt/", "", "/usr/bin"},
      {"/opt/rwt/bin/:/usr/bin", "/opt/rwt/", "", ""},      // inside a longer entry: left alone
      {"/opt/rwt/:/usr/bin", "/opt/rwt/", "", ""},          // first entry: no separator before it
      {"/usr/bin:/opt/rwt/:/bin", "/opt/rwt/", "", "/usr/bin:/bin"},
      {"/usr/bin:/OPT/RWT/", "/opt/rwt/", "/usr/bin:/OPT/RWT/:/opt/rwt/", ""},  // case counts here
  };
  for (const PathCase& c : cases) {
    // No value comes back when the folder is already an exact entry; the comparison is
    // case-sensitive.
    auto added = pathWithFolder(c.path, c.folder);
    EXPECT_EQ(added.value_or(""), c.added) << c.path;
    // Only an entry preceded by a colon is removed, together with that colon, so a first entry is
    // left in place.
    auto removed = pathWithoutFolder(c.path, c.folder);
    EXPECT_EQ(removed.value_or(""), c.removed) << c.path;
  }
}

TEST(InstallCommands, SetAndResetSysEnvEditOnlyThePathLine) {
  TempDir dir;
  std::string environment = dir.file("environment");
  writeFile(environment, "LANG=C\nPATH=\"/usr/bin:/bin\"\nOTHER=1\n");
  // The program is pointed at the temporary file through RWT_ENVIRONMENT_FILE, shell-quoted.
  std::string env = "RWT_ENVIRONMENT_FILE=" + test::shellQuote(environment);
  EXPECT_EQ(runProgram("rwtcmdln", {"-cmd", "setsysenv"}, ".", env).exitCode, 0);
  // A second setsysenv must not add the folder again.
  EXPECT_EQ(runProgram("rwtcmdln", {"-cmd", "setsysenv"}, ".", env).exitCode, 0);
  // Only the value inside the PATH quotes changes; the other lines stay as written.
  EXPECT_EQ(readFile(environment), "LANG=C\nPATH=\"/usr/bin:/bin:" + kBin + "\"\nOTHER=1\n");
  EXPECT_EQ(runProgram("rwtcmdln", {"-cmd", "resetsysenv"}, ".", env).exitCode, 0);
  EXPECT_EQ(readFile(environment), "LANG=C\nPATH=\"/usr/bin:/bin\"\nOTHER=1\n");
}

TEST(InstallCommands, SysEnvLeavesAFileWithoutPathAlone) {
  TempDir dir;
  std::string environment = dir.file("environment");
  writeFile(environment, "LANG=C\n");
  std::string env = "RWT_ENVIRONMENT_FILE=" + test::shellQuote(environment);
  EXPECT_EQ(runProgram("rwtcmdln", {"-cmd", "setsysenv"}, ".", env).exitCode, 0);
  // With no PATH line, nothing is added and the file is left untouched.
  EXPECT_EQ(readFile(environment), "LANG=C\n");
}

}  // namespace
}  // namespace rwt
