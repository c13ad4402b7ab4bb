// Codec lists and the getcodecs command that writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "mcl/Mcl.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "tests/mcl/Probe.h"
#include "tests/mcl/SyntheticSource.h"

namespace {

// Packs four characters into a 32-bit code with the first character in the lowest byte: for "ABCD"
// that is 'A' | 'B'<<8 | 'C'<<16 | 'D'<<24. The unsigned casts stop high-bit characters from
// sign-extending before the shifts, and the result is signed to match the id type the list
// reports.
constexpr std::int32_t fourcc(const char (&code)[5]) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24);
}

// Codec id -> usable flag of a list.
std::map<std::int32_t, bool> usableFlags(int fileFormat, int width, int height) {
  std::map<std::int32_t, bool> flags;
  // Colour depth is fixed at 24 bits, so only the container and the frame size vary between calls.
  MclHandle list = MclCodecsVideoCreate(fileFormat, width, height, 24);
  for (int i = 0; i < MclCodecsGetCount(list); ++i) {
    std::int32_t id = 0;
    std::string name;
    bool usable = false;
    EXPECT_EQ(MclCodecsGetInfo(list, i, id, name, usable), 0);
    EXPECT_FALSE(name.empty());
    // Each id may appear only once in a list; a repeat would overwrite the earlier flag in the
    // map.
    EXPECT_EQ(flags.count(id), 0u) << "listed once: " << name;
    flags[id] = usable;
  }
  std::int32_t id = 0;
  std::string name;
  bool usable = false;
  // Index equal to the count, one past the last entry, must return MclErrorArgument.
  EXPECT_EQ(MclCodecsGetInfo(list, MclCodecsGetCount(list), id, name, usable), MclErrorArgument);
  MclCodecsFree(list);
  return flags;
}

TEST(CodecLists, TheUsableFlagDependsOnTheContainerAndTheFrameSize) {
  auto avi = usableFlags(6, 320, 240);
  EXPECT_TRUE(avi[fourcc("DIB ")]);
  EXPECT_TRUE(avi[fourcc("XVID")]);
  EXPECT_TRUE(avi[fourcc("H264")]);
  EXPECT_TRUE(avi[fourcc("HFYU")]);
  ASSERT_EQ(avi.count(fourcc("H261")), 1u);
  EXPECT_FALSE(avi[fourcc("H261")]) << "H.261 knows only QCIF and CIF";
  // At 352x288 the same codec becomes usable, so the flag follows the frame size and not the
  // container alone.
  EXPECT_TRUE(usableFlags(6, 352, 288)[fourcc("H261")]);
  auto wmv = usableFlags(25, 320, 240);
  EXPECT_TRUE(wmv[fourcc("WMV2")]);
  auto ogv = usableFlags(27, 320, 240);
  EXPECT_TRUE(ogv[fourcc("theo")]);
  // Absence is checked with count here, unlike H261 above, which is listed but marked unusable.
  // The operator[] used in the EXPECT_TRUE lines would insert false for a missing id.
  EXPECT_EQ(ogv.count(fourcc("H264")), 0u) << "Ogg does not carry H.264";
  auto mpg = usableFlags(11, 320, 240);
  // Format 11 lists exactly five codecs, and their ids are the small numbers 0 to 4 rather than
  // character codes.
  EXPECT_EQ(mpg.size(), 5u);
  for (int id = 0; id < 5; ++id) EXPECT_TRUE(mpg[id]) << id;
  // An unknown format number or a zero width gives handle 0 instead of a list.
  EXPECT_EQ(MclCodecsVideoCreate(99, 320, 240, 24), 0u);
  EXPECT_EQ(MclCodecsVideoCreate(6, 0, 240, 24), 0u);
}

struct ListedCodec {
  std::int32_t id;
  std::string name;
};

// Reads a codec list file: [General] CodecCount, FileFormat, then [CodecN].
std::vector<ListedCodec> readList(const std::string& file, std::string& shortName) {
  std::vector<ListedCodec> codecs;
  std::istringstream in(rwt::test::readFile(file));
  std::string line, section;
  int count = -1;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Drops the first and last characters, so "[Codec2]" becomes "Codec2".
      section = line.substr(1, line.size() - 2);
      if (section.rfind("Codec", 0) == 0) {
        // Codec sections must be numbered from 1 without gaps, in file order.
        EXPECT_EQ(section, "Codec" + std::to_string(codecs.size() + 1));
        codecs.push_back({});
      }
      continue;
    }
    auto equals = line.find('=');
    // A line without '=' gives npos, so the whole line becomes the key; npos + 1 wraps to 0, so
    // the value is the whole line too.
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (section == "General" && key == "CodecCount") count = std::stoi(value);
    if (section == "General" && key == "FileFormat") shortName = value;
    if (section.rfind("Codec", 0) == 0 && key == "CodecID") codecs.back().id = std::stoi(value);
    if (section.rfind("Codec", 0) == 0 && key == "CodecName") codecs.back().name = value;
  }
  // CodecCount must match the number of sections read; it stays -1 when missing, and that fails
  // this check.
  EXPECT_EQ(count, static_cast<int>(codecs.size()));
  return codecs;
}

struct ListCase {
  const char* format;
  const char* shortName;
  int fileFormat;
  const char* extension;
};

TEST(GetCodecs, EveryListedCodecEncodesAShortClip) {
  // Each row pairs a -fmt code from 0 to 4 with the short name the list must report, the Mcl file
  // format number and the clip extension.
  const ListCase cases[] = {
      {"0", "AVI", 6, ".avi"}, {"1", "MPG", 11, ".mpg"}, {"2", "MP4", 22, ".mp4"},
      {"3", "WMV", 25, ".wmv"}, {"4", "OGV", 27, ".ogv"},
  };
  rwt::test::TempDir dir;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.shortName);
    const std::string list = dir.file(std::string("lists/x") + c.format + ".lst");
    auto result = rwt::test::runProgram("rwtcmdln", {"-cmd", "getcodecs", "-fmt", c.format, "-cl", list});
    ASSERT_EQ(result.exitCode, 0);
    std::string shortName;
    auto codecs = readList(list, shortName);
    EXPECT_EQ(shortName, c.shortName);
    ASSERT_FALSE(codecs.empty());
    std::vector<std::string> clips;
    for (const ListedCodec& codec : codecs) {
      SCOPED_TRACE(codec.name);
      // Clip names carry the format code and a running index, so each codec writes its own file.
      const std::string clip = dir.file(std::string("clip") + c.format + "_" + std::to_string(clips.size()) + c.extension);
      rwt::test::SyntheticSource source;
      source.width = 320;
      source.height = 240;
      source.frames = 2;
      MclHandle h = MclCreate();
      ASSERT_EQ(MclVideoSetFileFormat(h, c.fileFormat), 0);
      ASSERT_EQ(MclVideoSetCodec(h, static_cast<std::uint32_t>(codec.id)), 0);
      // Format 11 skips MclVideoSetFormat; every other format is told 320x240 at 24 bits.
      if (c.fileFormat != 11) {
        ASSERT_EQ(MclVideoSetFormat(h, 320, 240, 24), 0);
      }
      MclVideoSetFileName(h, clip);
      source.attach(h, true, false);
      EXPECT_EQ(MclConvert(h), 0);
      MclFree(h);
      clips.push_back(clip);
    }
    // One ffprobe run per clip, in one shell, answering "<video streams> <decoded frames>".
    std::string script;
    // All probes run in one shell call. echo with $(...) prints one line per clip even when
    // ffprobe prints nothing, so the answer lines stay aligned with the clips.
    for (const std::string& clip : clips)
      script += "echo $(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                "-of csv=p=0 " + rwt::test::shellQuote(clip) + " | head -1);";
    std::istringstream answers(rwt::test::capture("sh -c " + rwt::test::shellQuote(script)));
    for (std::size_t i = 0; i < clips.size(); ++i) {
      std::string frames;
      std::getline(answers, frames);
      // An empty answer or 0 means ffprobe decoded no video frame from that clip.
      EXPECT_FALSE(frames.empty() || frames == "0") << codecs[i].name << " gives no decodable video";
    }
  }
}

TEST(GetCodecs, OtherFormatsWriteNothing) {
  rwt::test::TempDir dir;
  // Out-of-range numbers, the two-digit "00" and a name instead of a number all exit with 0 yet
  // write no list.
  for (const char* format : {"5", "9", "00", "avi"}) {
    auto result = rwt::test::runProgram("rwtcmdln", {"-cmd", "getcodecs", "-fmt", format, "-cl", dir.file("x.lst")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.lst"))) << format;
  }
}

}  // namespace
