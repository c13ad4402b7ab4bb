/*
 * Checks the parsers of the SWF sound tags against bodies built byte by byte: SOUNDINFO with all
 * or none of its optional parts, the DefineSound format byte, stream heads and blocks, StartSound2
 * and ButtonSound. The last two tests check that cut-short bodies and counts that run past the
 * body make the parsers return an empty result instead of a partial one.
 */
#include "player/swf/SoundTags.h"

#include <gtest/gtest.h>

#include "player_audio/AudioTestSupport.h"

using namespace rwtplayer::swf;
using namespace rwt::test::audio;

namespace {

// SOUNDINFO with every optional part: in 100, out 5000, 3 loops, 2 envelope points.
Bytes fullSoundInfo() {
  Bytes b;
  // The stop flag 0x20 is left clear, so syncStop must read false.
  b.push_back(0x10 | 0x08 | 0x04 | 0x02 | 0x01);  // no-multiple, envelope, loops, out, in
  putU32(b, 100);
  putU32(b, 5000);
  putU16(b, 3);
  // Envelope count, then per point a 32-bit position and 16-bit left and right levels: point 0 at
  // 0 fades left 0 and right 32768, point 1 at 44100 is the mirror.
  b.push_back(2);
  putU32(b, 0);
  putU16(b, 0);
  putU16(b, 32768);
  putU32(b, 44100);
  putU16(b, 32768);
  putU16(b, 0);
  return b;
}

TEST(SoundTags, SoundInfoReadsEveryOptionalField) {
  Bytes body = fullSoundInfo();
  std::size_t used = 0;
  auto info = parseSoundInfo(body, &used);
  ASSERT_TRUE(info);
  // 1 flag byte + 4 + 4 + 2 + 1 count byte + 2 points × 8 = 28 bytes, all consumed.
  EXPECT_EQ(used, body.size());
  EXPECT_FALSE(info->syncStop);
  EXPECT_TRUE(info->syncNoMultiple);
  EXPECT_EQ(info->inPoint, 100u);
  EXPECT_EQ(info->outPoint, 5000u);
  EXPECT_EQ(info->loopCount, 3);
  ASSERT_EQ(info->envelope.size(), 2u);
  EXPECT_EQ(info->envelope[1].pos44, 44100u);
  EXPECT_EQ(info->envelope[0].left, 0);
  EXPECT_EQ(info->envelope[0].right, 32768);
  EXPECT_EQ(info->envelope[1].right, 0);
}

TEST(SoundTags, SoundInfoWithOnlyFlags) {
  // Only the stop bit is set, so no optional field follows; loopCount falls back to 1 and both
  // points stay unset.
  Bytes stop{0x20};
  auto info = parseSoundInfo(stop);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->syncStop);
  EXPECT_FALSE(info->inPoint);
  EXPECT_FALSE(info->outPoint);
  EXPECT_EQ(info->loopCount, 1);
  EXPECT_TRUE(info->envelope.empty());
}

TEST(SoundTags, DefineSoundFormatByte) {
  struct Case {
    unsigned codec, rateField;
    bool is16, stereo;
    SoundCodec expected;
    std::uint32_t rate;
  };
  // The rate field 0..3 maps to 5512, 11025, 22050, 44100 Hz; codec numbers 6 and 11 check values
  // beyond the first four.
  const Case cases[] = {
      {0, 0, false, false, SoundCodec::PcmNative, 5512},
      {1, 1, true, true, SoundCodec::Adpcm, 11025},
      {2, 2, true, false, SoundCodec::Mp3, 22050},
      {3, 3, true, true, SoundCodec::PcmLittleEndian, 44100},
      {6, 2, true, false, SoundCodec::Nellymoser, 22050},
      {11, 0, true, false, SoundCodec::Speex, 5512},
  };
  for (const auto& c : cases) {
    Bytes data{1, 2, 3};
    Bytes body = defineSoundBody(7, c.codec, c.rateField, c.is16, c.stereo, 1234, data);
    auto tag = parseDefineSound(body);
    ASSERT_TRUE(tag) << c.codec;
    EXPECT_EQ(tag->soundId, 7);
    EXPECT_EQ(tag->format.codec, c.expected);
    EXPECT_EQ(tag->format.rate, c.rate);
    EXPECT_EQ(tag->format.is16Bit, c.is16);
    EXPECT_EQ(tag->format.stereo, c.stereo);
    EXPECT_EQ(tag->sampleCount, 1234u);
    EXPECT_EQ(Bytes(tag->data.begin(), tag->data.end()), data);
  }
}

TEST(SoundTags, StreamHeadAndMp3Block) {
  Bytes head{0x0F, 0x2E};  // playback 44 kHz 16-bit stereo; MP3 44 kHz 16-bit mono
  putU16(head, 1152);
  // The latency is a signed 16-bit value; -3 is written as 0xFFFD and must read back as -3.
  putU16(head, static_cast<std::uint16_t>(-3));
  auto parsed = parseSoundStreamHead(head);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->stream.codec, SoundCodec::Mp3);
  EXPECT_EQ(parsed->stream.rate, 44100u);
  EXPECT_FALSE(parsed->stream.stereo);
  EXPECT_TRUE(parsed->playback.stereo);
  EXPECT_EQ(parsed->sampleCount, 1152);
  EXPECT_EQ(parsed->latencySeek, -3);

  // The latency field may be missing from MP3 heads.
  Bytes shortHead(head.begin(), head.begin() + 4);
  ASSERT_TRUE(parseSoundStreamHead(shortHead));
  EXPECT_EQ(parseSoundStreamHead(shortHead)->latencySeek, 0);

  // An MP3 block starts with a sample count and a seek count (4 bytes), so one data byte remains;
  // other codecs keep all 5 bytes.
  Bytes block;
  putU16(block, 576);
  putU16(block, 343);
  block.push_back(0xFF);
  auto mp3 = parseSoundStreamBlock(block, SoundCodec::Mp3);
  ASSERT_TRUE(mp3);
  EXPECT_EQ(mp3->sampleCount, 576);
  EXPECT_EQ(mp3->seekSamples, 343);
  EXPECT_EQ(mp3->data.size(), 1u);
  // Other codecs take the whole body as data.
  EXPECT_EQ(parseSoundStreamBlock(block, SoundCodec::Adpcm)->data.size(), 5u);
}

TEST(SoundTags, StartSound2AndButtonSound) {
  // The class name ends at the zero byte, and the SOUNDINFO follows it.
  Bytes start2{'b', 'e', 'e', 'p', 0, 0x20};
  auto tag = parseStartSound2(start2);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->className, "beep");
  EXPECT_TRUE(tag->info.syncStop);

  // After the button id come four transitions, each a sound id with a SOUNDINFO only when the id
  // is nonzero; the third transition (id 0) also carries none.
  Bytes buttons;
  putU16(buttons, 9);   // button id
  putU16(buttons, 0);   // no sound for OverUpToIdle
  putU16(buttons, 4);   // IdleToOverUp: sound 4, loops 2
  buttons.push_back(0x04);
  putU16(buttons, 2);
  putU16(buttons, 0);
  putU16(buttons, 5);   // OverDownToOverUp: sound 5, plain
  buttons.push_back(0);
  auto button = parseButtonSound(buttons);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->buttonId, 9);
  EXPECT_EQ(button->transitions[0].soundId, 0);
  EXPECT_EQ(button->transitions[1].soundId, 4);
  EXPECT_EQ(button->transitions[1].info.loopCount, 2);
  EXPECT_EQ(button->transitions[3].soundId, 5);
}

// Every proper prefix of a well-formed body whose fields run to its end is refused.
TEST(SoundTags, TruncatedBodiesAreRefused) {
  Bytes startSound;
  putU16(startSound, 3);
  append(startSound, fullSoundInfo());
  Bytes start2{'x', 0};
  append(start2, fullSoundInfo());
  Bytes button;
  putU16(button, 1);
  // Every transition names sound 2 with a full SOUNDINFO, so no field is optional and any cut
  // leaves one incomplete.
  for (int i = 0; i < 4; ++i) {
    putU16(button, 2);
    append(button, fullSoundInfo());
  }
  Bytes define = defineSoundBody(1, 3, 3, true, false, 0, {});

  for (std::size_t n = 0; n < startSound.size(); ++n)
    EXPECT_FALSE(parseStartSound(std::span(startSound).first(n))) << n;
  for (std::size_t n = 0; n < start2.size(); ++n) EXPECT_FALSE(parseStartSound2(std::span(start2).first(n))) << n;
  for (std::size_t n = 0; n < button.size(); ++n) EXPECT_FALSE(parseButtonSound(std::span(button).first(n))) << n;
  for (std::size_t n = 0; n < define.size(); ++n) EXPECT_FALSE(parseDefineSound(std::span(define).first(n))) << n;
  // The sample count is one byte short.
  EXPECT_FALSE(parseSoundStreamHead(Bytes{0x0F, 0x2E, 0x01}));
  // Too short for the MP3 block's 4-byte count header.
  EXPECT_FALSE(parseSoundStreamBlock(Bytes{0x01, 0x02, 0x03}, SoundCodec::Mp3));

  EXPECT_TRUE(parseStartSound(startSound));
  EXPECT_TRUE(parseStartSound2(start2));
  EXPECT_TRUE(parseButtonSound(button));
  EXPECT_TRUE(parseDefineSound(define));
}

// An envelope count larger than the points present, and a name without end.
TEST(SoundTags, CountsBeyondTheBodyAreRefused) {
  // Only the envelope flag is set; the count claims 200 points, but the bytes for just one follow.
  Bytes envelope{0x08, 200};
  putU32(envelope, 0);
  putU16(envelope, 1);
  putU16(envelope, 1);
  EXPECT_FALSE(parseSoundInfo(envelope));
  EXPECT_FALSE(parseStartSound2(Bytes{'a', 'b', 'c'}));
}

}  // namespace
