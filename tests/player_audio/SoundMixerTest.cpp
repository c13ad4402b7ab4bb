/*
 * Tests SoundMixer against FakeWaveOut, a shared fake device whose restart() hands the queued
 * block back as a done notification and whose snapshot() records format, blocks written, queue and
 * open, reset and close counts. Each test builds a mixer on the fixture's lock and the numbered
 * block source, so a test can tell from a block's contents which call to the source filled it.
 * Holding the lock keeps the mixer thread waiting, which the deadlock test relies on.
 */
#include "player/audio/SoundMixer.h"

#include <gtest/gtest.h>

#include <thread>

#include "player_audio/FakeWaveOut.h"

using namespace rwtplayer;
using namespace rwtplayer::audio;
using rwt::test::audio::FakeWaveOut;

namespace {

class SoundMixerTest : public ::testing::Test {
 protected:
  // The device is one shared instance, so it is cleared to start each test with no blocks and zero
  // counts.
  void SetUp() override { device.clear(); }
  FakeWaveOut& device = FakeWaveOut::current();
  std::recursive_timed_mutex lock;
  int mixed = 0;
  // Fills each block with the number of the block it is.
  SoundMixer::BlockSource numbered = [this](std::int16_t* block, std::size_t frames) {
    // The first call fills its block with 1, the second with 2, and so on.
    ++mixed;
    std::fill(block, block + frames * 2, static_cast<std::int16_t>(mixed));
  };
};

TEST_F(SoundMixerTest, OpensWithCdFormatAndOneSilentBlock) {
  SoundMixer mixer(device.functions(), lock, numbered);
  ASSERT_TRUE(mixer.open());
  auto s = device.snapshot();
  EXPECT_EQ(s.format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(s.format.nChannels, 2);
  EXPECT_EQ(s.format.nSamplesPerSec, 44100u);
  EXPECT_EQ(s.format.wBitsPerSample, 16);
  EXPECT_EQ(s.format.nBlockAlign, 4);
  EXPECT_EQ(s.format.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(s.flags, CALLBACK_FUNCTION);
  // Opening queues one block without calling the source, so it is silent and mixed stays 0.
  ASSERT_EQ(s.blocks.size(), 1u);
  // 4096 bytes at 4 bytes per frame (2 channels of 16 bits) are 1024 frames.
  EXPECT_EQ(s.lengths[0], 4096u);
  for (auto sample : s.blocks[0]) ASSERT_EQ(sample, 0);
  EXPECT_EQ(mixed, 0);
}

TEST_F(SoundMixerTest, WritesExactlyOneBlockPerDoneNotification) {
  SoundMixer mixer(device.functions(), lock, numbered);
  ASSERT_TRUE(mixer.open());
  // Nothing is written while the device holds its block.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(device.snapshot().blocks.size(), 1u);

  for (std::size_t step = 1; step <= 25; ++step) {
    ASSERT_TRUE(device.restart());
    // After `step` restarts, step + 1 blocks exist, counting the silent opening block.
    ASSERT_TRUE(device.waitForWrites(step + 1)) << step;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  auto s = device.snapshot();
  ASSERT_EQ(s.blocks.size(), 26u);
  EXPECT_EQ(mixer.blocksWritten(), 26u);
  // Each block was mixed when it was written, in order.
  for (std::size_t i = 1; i < s.blocks.size(); ++i) {
    EXPECT_EQ(s.lengths[i], 4096u);
    // Block i was the i-th one mixed, so it holds i from front to back.
    EXPECT_EQ(s.blocks[i].front(), static_cast<std::int16_t>(i));
    EXPECT_EQ(s.blocks[i].back(), static_cast<std::int16_t>(i));
  }
  // One buffer is ever queued at the device.
  EXPECT_EQ(s.queue.size(), 1u);
}

TEST_F(SoundMixerTest, CloseResetsAndClosesTheDeviceAndStopsWriting) {
  SoundMixer mixer(device.functions(), lock, numbered);
  ASSERT_TRUE(mixer.open());
  device.restart();
  ASSERT_TRUE(device.waitForWrites(2));
  mixer.close();
  EXPECT_FALSE(mixer.isOpen());
  auto s = device.snapshot();
  EXPECT_EQ(s.resets, 1);
  EXPECT_EQ(s.closes, 1);
  EXPECT_FALSE(device.restart());  // reset returned the queued block
  EXPECT_EQ(device.snapshot().blocks.size(), 2u);
  // It can open again.
  ASSERT_TRUE(mixer.open());
  EXPECT_EQ(device.snapshot().opens, 2);
}

TEST_F(SoundMixerTest, CloseWhileHoldingThePlayerLockDoesNotDeadlock) {
  SoundMixer mixer(device.functions(), lock, numbered);
  ASSERT_TRUE(mixer.open());
  std::lock_guard guard(lock);
  // Holding the lock keeps the mixer thread from calling the source, so close() must finish while
  // that thread still waits.
  device.restart();  // the mixer thread now waits for the lock
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  mixer.close();
  EXPECT_EQ(device.snapshot().closes, 1);
  EXPECT_EQ(mixed, 0);
}

TEST_F(SoundMixerTest, RefusedOpenLeavesItClosed) {
  device.setRefuseOpen(true);
  SoundMixer mixer(device.functions(), lock, numbered);
  EXPECT_FALSE(mixer.open());
  EXPECT_FALSE(mixer.isOpen());
  EXPECT_TRUE(device.snapshot().blocks.empty());
  // An empty function table gives no device, so open() fails.
  SoundMixer withoutDevice(WaveOutFunctions{}, lock, numbered);
  EXPECT_FALSE(withoutDevice.open());
}

}  // namespace
