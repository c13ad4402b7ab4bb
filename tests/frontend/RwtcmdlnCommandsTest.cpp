// The commands of the executable, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

using test::readFile;
using test::runProgram;
using test::TempDir;
using test::writeFile;

// Runs rwtcmdln and expects the silent, successful end every command but help has.
void runQuietly(const std::vector<std::string>& arguments, const std::string& folder = ".") {
  // Runs the program with the given folder as working directory; a non-zero exit or any text on
  // stdout or stderr fails the calling test.
  test::ProgramResult result = runProgram("rwtcmdln", arguments, folder);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// Joins a name onto RWT_BIN_DIR, a macro fixed at build time, giving the folder that holds the
// built executable.
std::string inProgramFolder(const std::string& name) { return std::string(RWT_BIN_DIR) + "/" + name; }

TEST(RwtcmdlnCommands, ModifyTaskAddsAKeyAndKeepsEveryOtherLine) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  // The input has CRLF line ends, a comment after a value and a line starting with ';'. The
  // expected text below shows the file is rewritten with LF ends and a blank line after each
  // section, while the note and the remark survive.
  writeFile(task, "[Identifier]\r\nTaskFileID=Korvane Reelwright Task File\r\n[S]\r\nA=1 // note\r\n; remark\r\n");
  runQuietly({"-CMD", "ModifyTask", "-tf", task, "-sec", "S", "-key", "K", "-value", "V"});
  // The short alias in lower case rewrites an existing key in place, so A=1 becomes A=2 on its own
  // line rather than being appended.
  runQuietly({"-cmd", "mt", "-tf", task, "-sec", "S", "-key", "A", "-value", "2"});
  EXPECT_EQ(readFile(task),
            "[Identifier]\nTaskFileID=Korvane Reelwright Task File\n\n[S]\nA=2 // note\n; remark\nK=V\n\n");
  // An empty -key with no -value removes the whole [S] section, leaving only [Identifier].
  runQuietly({"-cmd", "modifytask", "-tf", task, "-sec", "S", "-key", ""});
  EXPECT_EQ(readFile(task), "[Identifier]\nTaskFileID=Korvane Reelwright Task File\n\n");
}

TEST(RwtcmdlnCommands, ModifyTaskAndStopIgnoreAMissingFile) {
  TempDir dir;
  // Neither command creates an absent task file; the exists check below confirms nothing was
  // written.
  runQuietly({"-cmd", "modifytask", "-tf", dir.file("none.tsk"), "-sec", "S", "-key", "K", "-value", "V"});
  runQuietly({"-cmd", "stop", "-tf", dir.file("none.tsk")});
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.tsk")));
}

TEST(RwtcmdlnCommands, StopLeavesTheCommandInInteract) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  writeFile(task, "[Identifier]\nTaskFileID=x\n[Interact]\nStatus=1\n");
  runQuietly({"-cmd", "stop", "-tf", task});
  // Stop appends Command=stop to the existing [Interact] section and leaves Status as it was.
  EXPECT_EQ(readFile(task), "[Identifier]\nTaskFileID=x\n\n[Interact]\nStatus=1\nCommand=stop\n\n");
}

TEST(RwtcmdlnCommands, ExecuteOfAMissingTaskFileLeavesStatusMinusOne) {
  TempDir dir;
  // Three spellings of the execute command, one in upper case, must behave alike; each gets its
  // own file so one run's output cannot satisfy the next check.
  for (const char* alias : {"execute", "exe", "RUN"}) {
    std::string task = dir.file(std::string(alias) + ".tsk");
    runQuietly({"-cmd", alias, "-taskfile", task});
    // With no task file to read, execute creates one that holds only Status=-1 in [Interact].
    EXPECT_EQ(readFile(task), "[Interact]\nStatus=-1\n\n") << alias;
  }
}

TEST(RwtcmdlnCommands, DeleteTaskTakesABareNameFromTheCurrentFolder) {
  TempDir dir;
  writeFile(dir.file("rel.tsk"), "[A]\nK=1\n");
  // The temporary folder is the working directory here, so the bare name rel.tsk resolves inside
  // it for deletetask.
  runQuietly({"-cmd", "deletetask", "-tf", "rel.tsk"}, dir.path().string());
  EXPECT_FALSE(std::filesystem::exists(dir.file("rel.tsk")));
  runQuietly({"-cmd", "dt", "-tf", "rel.tsk"}, dir.path().string());  // already gone: ignored
}

TEST(RwtcmdlnCommands, BareTaskNamesOfOtherCommandsResolveToTheProgramFolder) {
  TempDir dir;  // the current folder, which must stay untouched
  const std::string name = "rwt-bare-name-test.tsk";
  std::string inBin = inProgramFolder(name);
  writeFile(inBin, "[S]\nA=1\n");
  // For modifytask, stop and execute a bare name lands in the program folder, not the working
  // folder. The file is removed before execute so that execute starts without one.
  runQuietly({"-cmd", "modifytask", "-tf", name, "-sec", "S", "-key", "B", "-value", "2"}, dir.path().string());
  runQuietly({"-cmd", "stop", "-tf", name}, dir.path().string());
  EXPECT_EQ(readFile(inBin), "[S]\nA=1\nB=2\n\n[Interact]\nCommand=stop\n\n");
  std::filesystem::remove(inBin);
  runQuietly({"-cmd", "execute", "-tf", name}, dir.path().string());
  EXPECT_EQ(readFile(inBin), "[Interact]\nStatus=-1\n\n");
  std::filesystem::remove(inBin);
  // The working folder stays empty, so nothing was created relative to it.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RwtcmdlnCommands, UnknownCommandDoesNothing) {
  TempDir dir;
  // An unrecognised command still exits 0 in silence and creates no task file.
  runQuietly({"-cmd", "frobnicate", "-tf", dir.file("t.tsk")});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RwtcmdlnCommands, HelpWithoutADisplayPrintsTheUsage) {
  // No arguments, "-cmd h" and the slash form "/cmd ?" all count as a request for help.
  for (std::vector<std::string> arguments : {std::vector<std::string>{}, {"-cmd", "h"}, {"/cmd", "?"}}) {
    test::ProgramResult result = runProgram("rwtcmdln", arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Usage: rwtcmdln -cmd COMMAND"), std::string::npos);
    EXPECT_NE(result.out.find("modifytask"), std::string::npos);
  }
}

// runQuietly demands exit code 0 and no output, so home must end quietly when there is no display.
TEST(RwtcmdlnCommands, HomeWithoutADisplayIsSilent) { runQuietly({"-cmd", "home"}); }

TEST(RwtcmdlnCommands, HelpPageSitsBesideTheExecutable) {
  // The HTML help page is installed next to the executable and carries the same usage line that
  // the console help prints.
  std::string page = readFile(inProgramFolder("rwtcmdln.html"));
  EXPECT_NE(page.find("Usage: rwtcmdln -cmd COMMAND"), std::string::npos);
}

TEST(RwtcmdlnCommands, UnwritableTaskFileFailsWithAMessageAndCodeOne) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  // A folder in place of the task file: the write cannot happen.
  std::string folderAsTask = dir.file("sub");
  // The path points below sub into a folder x that does not exist, so the task file cannot be
  // written; the program must exit with 1 and report on stderr.
  test::ProgramResult result = runProgram("rwtcmdln", {"-cmd", "execute", "-tf", folderAsTask + "/x/"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err, "");
}

}  // namespace
}  // namespace rwt
