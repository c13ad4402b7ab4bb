/*
 * Tests the INI store classes against real files in a temporary directory. Each test writes the
 * input text with writeFile, opens a TIniStore or THexIniStore on that path, and checks either the
 * values read back or the exact text that readFile returns after UpdateFile. The tests cover how
 * raw text becomes lines, sections and keys, how integers, booleans, floats and hex values are
 * parsed, and how writes, section removal and duplicate sections change the rewritten file. The
 * expected texts show the rewrite layout: each section header, then its lines, then one blank
 * line.
 */
#include "task/IniStore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace rwt {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// A missing file reads as an empty store, so every read returns its default. Because nothing was
// written, the store is not modified and UpdateFile creates no file.
TEST(IniStore, MissingFileGivesEmptyStoreAndDefaults) {
  TempDir dir;
  THexIniStore store(dir.file("none.ini"));
  EXPECT_EQ(store.ReadString("A", "K", "dflt"), "dflt");
  EXPECT_EQ(store.ReadInteger("A", "K", 7), 7);
  EXPECT_FALSE(store.modified());
  store.UpdateFile();
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.ini")));
}

TEST(IniStore, SplitsLinesAtCrLfLfAndCrAndStopsAt1A) {
  TempDir dir;
  // This text uses CRLF, LF and a lone CR as line ends, and has an empty line between sections.
  // The 0x1A byte ends reading, so the "[C]" header after it is never seen.
  writeFile(dir.file("t.ini"), "[A]\r\nX=1\nY=2\rZ=3\r\n\r\n[B]\nW=4\x1A[C]\nV=5\n");
  TIniStore store(dir.file("t.ini"));
  EXPECT_EQ(store.ReadInteger("A", "X", 0), 1);
  EXPECT_EQ(store.ReadInteger("A", "Y", 0), 2);
  EXPECT_EQ(store.ReadInteger("A", "Z", 0), 3);
  EXPECT_EQ(store.ReadInteger("B", "W", 0), 4);
  EXPECT_FALSE(store.sectionExists("C"));
  // Loading alone does not mark the store modified.
  EXPECT_FALSE(store.modified());
}

TEST(IniStore, NamesMatchWithoutCaseButKeysAreNotTrimmed) {
  TempDir dir;
  // The line "FPS =25" stores the key "FPS " with its trailing blank.
  writeFile(dir.file("t.ini"), "[Source_FileInfo]\nFPS =25\nWidth=320\n");
  TIniStore store(dir.file("t.ini"));
  // Section and key names match without regard to letter case.
  EXPECT_EQ(store.ReadInteger("source_fileinfo", "WIDTH", 0), 320);
  // "FPS" without the blank misses, so the default -1 comes back.
  EXPECT_EQ(store.ReadInteger("Source_FileInfo", "FPS", -1), -1);
  EXPECT_EQ(store.ReadInteger("Source_FileInfo", "FPS ", -1), 25);
}

TEST(IniStore, ValuesKeepBlanksUnlessACommentFollows) {
  TempDir dir;
  // Blanks around a plain value are kept. A "//" comment after the value makes the value trimmed,
  // so "  320  " becomes "320". Only the first '=' splits a line, so "Eq" reads as "a=b".
  writeFile(dir.file("t.ini"), "[A]\nPlain=  two words  \nNoted=  320  // stage\nEq=a=b\n");
  TIniStore store(dir.file("t.ini"));
  EXPECT_EQ(store.ReadString("A", "Plain", ""), "  two words  ");
  EXPECT_EQ(store.ReadString("A", "Noted", ""), "320");
  EXPECT_EQ(store.ReadInteger("A", "Noted", 0), 320);
  EXPECT_EQ(store.ReadString("A", "Eq", ""), "a=b");
}

TEST(IniStore, RewriteKeepsTheCommentOfALine) {
  TempDir dir;
  writeFile(dir.file("t.ini"), "[A]\nWidth=320 // stage\n");
  {
    TIniStore store(dir.file("t.ini"));
    store.WriteInteger("A", "Width", 640);
    store.UpdateFile();
  }
  // The new value replaces only the value part, and " // stage" stays after it. The closing "\n\n"
  // is the blank line the rewrite adds after each section.
  EXPECT_EQ(readFile(dir.file("t.ini")), "[A]\nWidth=640 // stage\n\n");
}

struct IntegerCase {
  const char* text;
  // Expecting 7 means ReadInteger rejected the text and returned the default.
  int32_t expected;  // 7 is the default given
};

TEST(IniStore, ReadsIntegersInEveryWrittenForm) {
  // Accepted forms: leading blanks, a sign, and the prefixes "$", "0x" and "0X" for hex, with the
  // sign placed before "$". Rejected forms: trailing blanks, decimal values above 2147483647,
  // words, decimals and "True". "$FFFFFFFF" is read as a 32-bit pattern and gives -1, while
  // decimal 2147483648 is refused.
  const IntegerCase cases[] = {
      {"42", 42},       {"-42", -42},       {"  5", 5},          {"$1F", 31},
      {"0x1F", 31},     {"0X10", 16},       {"-$10", -16},       {"2147483647", 2147483647},
      {"abc", 7},       {"", 7},            {"5 ", 7},           {"2147483648", 7},
      {"True", 7},      {"1.5", 7},         {"$FFFFFFFF", -1},   {"-2147483648", INT32_MIN},
  };
  TempDir dir;
  std::string content = "[A]\n";
  // Each case gets the key "K" plus its index, so key Ki reads back case i.
  for (size_t i = 0; i < std::size(cases); ++i) content += "K" + std::to_string(i) + "=" + cases[i].text + "\n";
  writeFile(dir.file("t.ini"), content);
  TIniStore store(dir.file("t.ini"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(store.ReadInteger("A", "K" + std::to_string(i), 7), cases[i].expected) << cases[i].text;
  }
}

// ReadBool goes through the integer reader. Any nonzero number gives true, and 0 gives false. Text
// that is not a number, "True" included, returns the default given.
TEST(IniStore, ReadsBooleansThroughIntegers) {
  TempDir dir;
  writeFile(dir.file("t.ini"), "[A]\nKey=abc\nTwo=2\nZero=0\nIsTaskChecked=True\n");
  TIniStore store(dir.file("t.ini"));
  EXPECT_TRUE(store.ReadBool("A", "Key", true));
  EXPECT_FALSE(store.ReadBool("A", "Key", false));
  EXPECT_TRUE(store.ReadBool("A", "Two", false));
  EXPECT_FALSE(store.ReadBool("A", "Zero", true));
  EXPECT_FALSE(store.ReadBool("A", "IsTaskChecked", false));
}

TEST(IniStore, ReadsFloatsOrTheDefault) {
  TempDir dir;
  // "1.5E3" checks that an exponent is accepted. An empty value, a word and a missing key each
  // fall back to the default.
  writeFile(dir.file("t.ini"), "[A]\nF=21.6\nE=1.5E3\nEmpty=\nBad=fast\n");
  TIniStore store(dir.file("t.ini"));
  EXPECT_DOUBLE_EQ(store.ReadFloat("A", "F", 0), 21.6);
  EXPECT_DOUBLE_EQ(store.ReadFloat("A", "E", 0), 1500);
  EXPECT_DOUBLE_EQ(store.ReadFloat("A", "Empty", 2.5), 2.5);
  EXPECT_DOUBLE_EQ(store.ReadFloat("A", "Bad", 2.5), 2.5);
  EXPECT_DOUBLE_EQ(store.ReadFloat("A", "Missing", 2.5), 2.5);
}

TEST(IniStore, HexWritesEightDigitsAndRefusesNonHex) {
  TempDir dir;
  writeFile(dir.file("t.ini"), "[V]\nBad=12G4\nEmpty=\nGood=00ff00\n");
  THexIniStore store(dir.file("t.ini"));
  // WriteHex writes eight upper-case hex digits, so 255 becomes "000000FF" and -1 becomes
  // "FFFFFFFF".
  store.WriteHex("V", "Colour", 255);
  store.WriteHex("V", "Minus", -1);
  EXPECT_EQ(store.ReadString("V", "Colour", ""), "000000FF");
  EXPECT_EQ(store.ReadString("V", "Minus", ""), "FFFFFFFF");
  // ReadHex takes bare hex digits with no prefix, so "00ff00" gives 0xFF00.
  EXPECT_EQ(store.ReadHex("V", "Good", 0), 0xFF00);
  EXPECT_EQ(store.ReadHex("V", "Missing", 0x1FFFFFFF), 0x1FFFFFFF);
  EXPECT_EQ(store.ReadHex("V", "Minus", 0), -1);
  // A missing key returns the default. A key that is present but holds non-hex or empty text
  // throws ConversionError instead of returning the default.
  EXPECT_THROW(store.ReadHex("V", "Bad", 0), ConversionError);
  EXPECT_THROW(store.ReadHex("V", "Empty", 0), ConversionError);
}

TEST(IniStore, WritesKeepFileOrderAndAppendNewKeysAndSections) {
  TempDir dir;
  // Changing an existing key rewrites its line in place and adopts the spelling of the new key,
  // here "B1". A new key goes to the end of its section, and a new section goes to the end of the
  // file. WriteBool(true) writes "1", and WriteFloat(12.5) writes "12.5".
  writeFile(dir.file("t.ini"), "[B]\nb1=1\nb2=2\n[A]\na1=1\n");
  {
    TIniStore store(dir.file("t.ini"));
    store.WriteString("b", "B1", "10");  // key case differs: the line changes
    store.WriteString("A", "a2", "x");
    store.WriteInteger("New", "n", -3);
    store.WriteBool("New", "flag", true);
    store.WriteFloat("New", "f", 12.5);
    store.UpdateFile();
  }
  EXPECT_EQ(readFile(dir.file("t.ini")),
            "[B]\nB1=10\nb2=2\n\n[A]\na1=1\na2=x\n\n[New]\nn=-3\nflag=1\nf=12.5\n\n");
}

// Writing a value equal to the stored one leaves the store unmodified. UpdateFile then skips the
// write, so the CRLF line ends survive byte for byte.
TEST(IniStore, UnchangedWriteLeavesTheFileUntouched) {
  TempDir dir;
  std::string original = "[A]\r\nK=1\r\n";
  writeFile(dir.file("t.ini"), original);
  {
    TIniStore store(dir.file("t.ini"));
    store.WriteString("A", "K", "1");
    EXPECT_FALSE(store.modified());
    store.UpdateFile();
  }
  EXPECT_EQ(readFile(dir.file("t.ini")), original);
}

TEST(IniStore, EmptyKeyRemovesTheSection) {
  TempDir dir;
  writeFile(dir.file("t.ini"), "[A]\nK=1\n[S]\nX=2\n");
  {
    TIniStore store(dir.file("t.ini"));
    // An empty key with an empty value removes the whole section, matched here without case, and
    // marks the store modified.
    store.WriteString("s", "", "");
    EXPECT_TRUE(store.modified());
    store.UpdateFile();
  }
  EXPECT_EQ(readFile(dir.file("t.ini")), "[A]\nK=1\n\n");
}

TEST(IniStore, DuplicateSectionsKeepTheFirstAndRewriteAtOnce) {
  TempDir dir;
  // The later "[INTERACT]" section repeats an earlier name in a different case. It is dropped at
  // load, along with its Command key, and the store starts out modified, so UpdateFile rewrites
  // the file without it.
  writeFile(dir.file("t.ini"), "[Interact]\nStatus=1\n[Other]\nA=1\n[INTERACT]\nStatus=2\nCommand=stop\n");
  {
    TIniStore store(dir.file("t.ini"));
    EXPECT_TRUE(store.modified());
    EXPECT_EQ(store.ReadInteger("Interact", "Status", 0), 1);
    EXPECT_EQ(store.ReadString("Interact", "Command", "none"), "none");
    store.UpdateFile();
  }
  EXPECT_EQ(readFile(dir.file("t.ini")), "[Interact]\nStatus=1\n\n[Other]\nA=1\n\n");
}

TEST(IniStore, EmptySectionsAndLinesBeforeTheFirstHeaderAreLostOnRewrite) {
  TempDir dir;
  // The key and comment before the first header are not kept, and neither is the section "[A]",
  // which has no lines. A comment line inside "[B]" survives the rewrite.
  writeFile(dir.file("t.ini"), "orphan=1\n; note\n[A]\n[B]\n; kept comment\nK=1\n");
  {
    TIniStore store(dir.file("t.ini"));
    store.WriteString("C", "K", "2");
    store.UpdateFile();
  }
  EXPECT_EQ(readFile(dir.file("t.ini")), "[B]\n; kept comment\nK=1\n\n[C]\nK=2\n\n");
}

TEST(IniStore, StoreWithoutFileNameNeverTouchesTheDisk) {
  // With an empty file name, UpdateFile does nothing on disk and does not throw. Values written
  // still read back from memory.
  TIniStore store("");
  store.WriteString("A", "K", "1");
  EXPECT_NO_THROW(store.UpdateFile());
  EXPECT_EQ(store.ReadString("A", "K", ""), "1");
}

TEST(IniStore, WriteFailureRaisesAndKeepsTheStore) {
  // The folder under /proc cannot be created, so UpdateFile throws IniFileError. The store stays
  // modified and keeps the value it was given.
  TIniStore store("/proc/no-such-folder/t.ini");
  store.WriteString("A", "K", "1");
  EXPECT_THROW(store.UpdateFile(), IniFileError);
  EXPECT_TRUE(store.modified());
  EXPECT_EQ(store.ReadString("A", "K", ""), "1");
}

}  // namespace
}  // namespace rwt
