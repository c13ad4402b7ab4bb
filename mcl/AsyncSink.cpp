// Runs another sink's writing on a worker thread, so that encoding overlaps
// with the caller producing the next frame (rendering, in a conversion).
// Jobs keep their order; the first failure is kept and reported by every
// later call and by finish().
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "mcl/Image.h"
#include "mcl/Mcl.h"
#include "mcl/MediaSink.h"

namespace mcl {
namespace {

class AsyncSink final : public MediaSink {
 public:
  explicit AsyncSink(std::unique_ptr<MediaSink> inner) : inner_(std::move(inner)) {}
  ~AsyncSink() override { stop(); }

  int open() override {
    int result = inner_->open();
    if (result != MclOk) return result;
    frameRate_ = inner_->frameRate();  // read once: the worker owns the inner sink from now on
    worker_ = std::thread([this] { work(); });
    return MclOk;
  }

  double frameRate() const override { return frameRate_; }
  bool scalesPictures() const override { return inner_->scalesPictures(); }

  int writeVideo(const Image& picture, int count) override {
    auto copy = std::make_shared<Image>(picture);
    return post([this, copy, count] { return inner_->writeVideo(*copy, count); });
  }

  int writeAudio(const std::int16_t* samples, int sampleFrames, int sampleRate, int channels) override {
    auto copy = std::make_shared<std::vector<std::int16_t>>(samples, samples + static_cast<std::size_t>(sampleFrames) * channels);
    return post([this, copy, sampleFrames, sampleRate, channels] {
      return inner_->writeAudio(copy->data(), sampleFrames, sampleRate, channels);
    });
  }

  int endVideo() override {
    return post([this] { return inner_->endVideo(); });
  }

  int finish() override {
    int result = post([this] { return inner_->finish(); });
    if (result != MclOk) return result;
    stop();  // runs what is queued, the finish included
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

  void abort() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.clear();  // what is still queued is dropped
    }
    stop();
    inner_->abort();
  }

  std::string lastError() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  static constexpr std::size_t kQueueLimit = 3;

  int post(std::function<int()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    roomLeft_.wait(lock, [this] { return jobs_.size() < kQueueLimit || failure_ != MclOk; });
    if (failure_ != MclOk) return failure_;
    jobs_.push_back(std::move(job));
    jobReady_.notify_one();
    return MclOk;
  }

  void work() {
    for (;;) {
      std::function<int()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        jobReady_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        roomLeft_.notify_all();
        if (failure_ != MclOk) continue;  // after a failure only the queue drains
      }
      int result;
      try {
        result = job();
      } catch (const std::bad_alloc&) {
        result = MclErrorInternal;
      }
      if (result != MclOk) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_ == MclOk) {
          failure_ = result;
          error_ = inner_->lastError();
        }
        roomLeft_.notify_all();
      }
    }
  }

  void stop() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      jobReady_.notify_one();
    }
    worker_.join();
  }

  std::unique_ptr<MediaSink> inner_;
  double frameRate_ = 0;
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable roomLeft_;
  std::deque<std::function<int()>> jobs_;
  bool stopping_ = false;
  int failure_ = MclOk;
  std::string error_;
};

}  // namespace

std::unique_ptr<MediaSink> createAsyncSink(std::unique_ptr<MediaSink> inner) {
  return std::make_unique<AsyncSink>(std::move(inner));
}

}  // namespace mcl
