/*
 * Exercises the interact helpers that read and write a task file's [Interact] section, and any
 * other section: status and progress writes, taking a one-shot command, and editing or removing
 * keys. Every rewrite shown ends each key with a newline and each section with a blank line.
 * [Interact] is appended after any sections already present.
 */
#include "ui/InteractChannel.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "task/IniStore.h"

namespace rwt {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(InteractChannel, StatusOnMissingFileCreatesOnlyTheSection) {
  TempDir dir;
  interact::writeStatus(dir.file("missing.tsk"), interact::kStatusTaskFileMissing);
  // The file did not exist, so the write creates it holding only the new section, with
  // kStatusTaskFileMissing written as -1.
  EXPECT_EQ(readFile(dir.file("missing.tsk")), "[Interact]\nStatus=-1\n\n");
}

TEST(InteractChannel, ProgressWritesFourKeysInOrderAfterTheTaskSections) {
  TempDir dir;
  writeFile(dir.file("t.tsk"), "[Identifier]\nTaskFileID=x\n");
  interact::writeProgress(dir.file("t.tsk"), 37, 12.5, 12.5, 30);
  EXPECT_EQ(readFile(dir.file("t.tsk")),
            "[Identifier]\nTaskFileID=x\n\n[Interact]\nProgress=37\nPlayedTime=12.5\n"
            "CapturedTime=12.5\nConsumedTime=30\n\n");
}

TEST(InteractChannel, TakeCommandReturnsItOnceAndClearsIt) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  interact::writeCommand(task, "STOP");
  EXPECT_EQ(interact::takeCommand(task), "STOP");
  // Taking the command rewrites it as an empty value rather than deleting the key, so a second
  // take returns an empty string.
  EXPECT_EQ(readFile(task), "[Interact]\nCommand=\n\n");
  EXPECT_EQ(interact::takeCommand(task), "");
}

TEST(InteractChannel, TakeCommandWithoutCommandLeavesTheFileAlone) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  writeFile(task, "[Interact]\r\nStatus=1\r\n");
  EXPECT_EQ(interact::takeCommand(task), "");
  // With no command to clear, nothing is rewritten, so the CRLF line ends survive byte for byte.
  EXPECT_EQ(readFile(task), "[Interact]\r\nStatus=1\r\n");
}

TEST(InteractChannel, ModifyKeyWritesAnySectionAndEmptyKeyRemovesIt) {
  TempDir dir;
  std::string task = dir.file("t.tsk");
  writeFile(task, "[S]\nA=1 // note\n[T]\nB=2\n");
  interact::modifyKey(task, "S", "A", "9");
  interact::modifyKey(task, "S", "K", "V");
  // The old value is replaced while the trailing // note after it is kept. The new key K goes at
  // the end of its own section, before [T].
  EXPECT_EQ(readFile(task), "[S]\nA=9 // note\nK=V\n\n[T]\nB=2\n\n");
  interact::modifyKey(task, "S", "", "");
  // An empty key name removes the whole section [S] with all its keys.
  EXPECT_EQ(readFile(task), "[T]\nB=2\n\n");
}

}  // namespace
}  // namespace rwt
