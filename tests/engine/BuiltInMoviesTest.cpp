// The built-in movies, read back by independent readers: the SWF header
// reader of the source inspection, and ffmpeg for the silent sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Resources.h"
#include "source/qvxSWFStreamReader.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

std::string builtIn(const char* name) {
  std::optional<ResourceData> data = findResource("QVXRESOURCES", name);
  if (!data) return {};
  return std::string(reinterpret_cast<const char*>(data->data), data->size);
}

TEST(BuiltInMovies, HeadersAreAsSpecified) {
  struct Case {
    const char* name;
    int version, width, height;
    float fps;
    int frames;
  };
  for (Case c : {Case{"FPS", 5, 10, 10, 12.0f, 1}, Case{"SILENCE", 6, 1, 1, 30.0f, 1}}) {
    test::TempDir folder;
    std::string path = folder.file(std::string(c.name) + ".swf");
    test::writeFile(path, builtIn(c.name));
    TqvxSWFStreamReader reader(path);
    ASSERT_TRUE(reader.Valid()) << c.name;
    EXPECT_EQ(reader.Info().Version, c.version) << c.name;
    EXPECT_EQ(reader.Info().Width, c.width) << c.name;
    EXPECT_EQ(reader.Info().Height, c.height) << c.name;
    EXPECT_FLOAT_EQ(reader.Info().FPS, c.fps) << c.name;
    EXPECT_EQ(reader.Info().FramesCount, c.frames) << c.name;
  }
  EXPECT_NE(builtIn("FPS").find(std::string("FSCommand:qvx_msg_enterframe\0", 29)), std::string::npos);
}

TEST(BuiltInMovies, TheSilentSoundDecodesTo164736SamplesOfSilence) {
  std::string movie = builtIn("SILENCE");
  // DefineSound: tag 14 with a long header; the MP3 frames follow the sound
  // id, the format byte, the sample count and the seek samples.
  std::size_t header = movie.find(std::string("\xBF\x03", 2));
  ASSERT_NE(header, std::string::npos);
  std::size_t body = header + 6;
  EXPECT_EQ(static_cast<unsigned char>(movie[body + 2]), 0x2F);  // MP3, 44 kHz, 16-bit, stereo
  std::uint32_t samples = 0;
  for (int i = 3; i >= 0; --i) samples = samples * 256 + static_cast<unsigned char>(movie[body + 3 + i]);
  EXPECT_EQ(samples, 164736u);
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = length * 256 + static_cast<unsigned char>(movie[header + 2 + i]);
  std::string mp3 = movie.substr(body + 9, length - 9);

  test::TempDir folder;
  test::writeFile(folder.file("silence.mp3"), mp3);
  std::string command = "ffmpeg -v error -i '" + folder.file("silence.mp3") + "' -f s16le -ac 2 -ar 44100 '" +
                        folder.file("silence.raw") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string pcm = test::readFile(folder.file("silence.raw"));
  EXPECT_EQ(pcm.size(), 164736u * 4);
  EXPECT_EQ(pcm.find_first_not_of('\0'), std::string::npos);
}

}  // namespace
}  // namespace rwt
