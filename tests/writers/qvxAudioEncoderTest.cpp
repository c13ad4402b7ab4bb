/*
 * Checks TqvxAudioEncoder as a rip writer: the rip name's extension picks MP3, WAV or no output,
 * and the written file must decode back to the 1.5 s 440 Hz tone that was fed in. The rip helper
 * feeds 4096-byte blocks, encoding them first in MP3 mode. Every encoder lives in its own scope so
 * its destructor finishes the file before the file is inspected.
 */
#include "writers/qvxAudioEncoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"
#include "writers/AudioCheck.h"

namespace rwt {
namespace {

// Feeds sound in capture-sized blocks the way the driver does: MP3 mode rips
// the encoded data, WAV mode the samples.
void rip(TqvxAudioEncoder& encoder, const TMemoryStream& pcm) {
  // 4096 bytes are 1024 stereo 16-bit frames; the last block may be shorter.
  for (size_t offset = 0; offset < pcm.size(); offset += 4096) {
    TMemoryStream chunk(pcm.begin() + offset, pcm.begin() + std::min(pcm.size(), offset + 4096));
    if (encoder.RipMode() == TqvxAudioEncoder::kRipMp3) {
      double durationMs = 0;
      // EncodeChunk returns null while it has no whole MP3 frame to give, and then nothing is
      // written for that block.
      if (const TMemoryStream* mp3 = encoder.EncodeChunk(chunk, durationMs)) encoder.WriteRip(*mp3);
    } else {
      encoder.WriteRip(chunk);
    }
  }
}

TEST(qvxAudioEncoder, RipsToMp3OrWavByTheNamesExtension) {
  struct Case {
    const char* given;
    const char* written;  // empty: no file
    int mode;
    const char* format;
  };
  // The extension is matched in any case and written lowercase. Any other extension falls back to
  // WAV, and a name without one rips nothing.
  const Case cases[] = {
      {"sound.mp3", "sound.mp3", TqvxAudioEncoder::kRipMp3, "mp3"},
      {"SOUND.Mp3", "SOUND.mp3", TqvxAudioEncoder::kRipMp3, "mp3"},
      {"sound.wav", "sound.wav", TqvxAudioEncoder::kRipWav, "wav"},
      {"sound.snd", "sound.wav", TqvxAudioEncoder::kRipWav, "wav"},
      {"sound", "", TqvxAudioEncoder::kRipNone, ""},
      {"", "", TqvxAudioEncoder::kRipNone, ""},
  };
  const TMemoryStream pcm = test::sinePcm(440, 1.5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    test::TempDir dir;
    // An empty name is passed as is, not joined to the folder.
    std::string given = *c.given ? dir.file(c.given) : "";
    {
      TqvxAudioEncoder encoder(given, 128);
      EXPECT_EQ(encoder.RipMode(), c.mode);
      rip(encoder, pcm);
    }
    // Counting files shows that nothing else was created, such as a file under the given .snd
    // name.
    size_t files = std::distance(std::filesystem::directory_iterator(dir.path()),
                                 std::filesystem::directory_iterator());
    if (*c.written == 0) {
      EXPECT_EQ(files, 0u);
      continue;
    }
    EXPECT_EQ(files, 1u);
    std::string file = dir.file(c.written);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(test::probeValue(file, "format=format_name"), c.format);
    // 0.08 s leaves room for encoder delay and padding in the MP3 case.
    EXPECT_NEAR(test::probeDuration(file), 1.5, 0.08);
    std::vector<int16_t> decoded = test::decodeMono(file);
    EXPECT_NEAR(decoded.size() / 44100.0, 1.5, 0.08);
    // Within 5 Hz, the step of the frequency scan.
    EXPECT_NEAR(test::strongestFrequency(decoded), 440, 5);
  }
}

TEST(qvxAudioEncoder, WavHeaderCarriesTheSizesOnceClosed) {
  test::TempDir dir;
  std::string file = dir.file("a.wav");
  {
    TqvxAudioEncoder encoder(file, 128);
    rip(encoder, test::sinePcm(440, 0.5));
  }
  std::string bytes = test::readFile(file);
  // 0.5 s at 44100 Hz is 22050 frames of 4 bytes each, after the 44-byte header.
  ASSERT_EQ(bytes.size(), 44u + 22050u * 4);
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size counts everything after the first 8 bytes.
  EXPECT_EQ(le32(4), bytes.size() - 8);
  EXPECT_EQ(le32(24), 44100u);
  // The sample rate sits at byte 24 and the byte rate, 44100 × 4 = 176400, at byte 28.
  EXPECT_EQ(le32(28), 176400u);
  // The data chunk size counts all bytes after the header.
  EXPECT_EQ(le32(40), bytes.size() - 44);
}

TEST(qvxAudioEncoder, AnUncreatableRipFileFailsWithItsName) {
  try {
    TqvxAudioEncoder encoder("/nonexistent-folder-rwt/a.mp3", 128);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    // The message begins with the quoted path followed by a period and a space; whatever follows
    // is not checked.
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"/nonexistent-folder-rwt/a.mp3\". ", 0), 0u)
        << error.what();
  }
}

TEST(qvxAudioEncoder, EmptyStreamsAreNotWritten) {
  test::TempDir dir;
  TqvxAudioEncoder encoder(dir.file("a.wav"), 128);
  // WriteRip returns 0 for an empty stream and 1 once bytes are written.
  EXPECT_EQ(encoder.WriteRip({}), 0);
  EXPECT_EQ(encoder.WriteRip({1, 2, 3, 4}), 1);
}

}  // namespace
}  // namespace rwt
