/*
 * Runs a conversion: it checks the settings, opens one output sink, then pulls video frames and
 * sound from the user's source callbacks until both report that they are finished. The source with
 * less time written so far is asked next, so the two streams advance together. Errors from the
 * sources or the sink go to the error callback, which decides whether the failing item is dropped
 * and the run goes on, or the sink is aborted and the run stops. Source callbacks answer through
 * the answer field, which the Mcl source calls fill only while inSourceCall is set. createSink
 * chooses between the FLIC and FFmpeg sinks.
 */
#include "mcl/Converter.h"

#include <cmath>
#include <filesystem>
#include <new>

#include "mcl/AudioFile.h"
#include "mcl/FormatTable.h"
#include "mcl/Handles.h"
#include "mcl/Image.h"
#include "mcl/MediaSink.h"

namespace mcl {

// A new converter starts with the AVI settings.
Converter::Converter() { applyFileFormat(settings, MclFormatAVI); }

int Converter::validate() const {
  if (!videoSource && !audioSource) return MclErrorNoSource;
  const std::string& video = settings.videoFileName;
  const std::string& audio = settings.audioFileName;
  // At least one output name is needed, and either name is accepted.
  if (videoSource && video.empty() && audio.empty()) return MclErrorOutputFile;
  if (!videoSource && audio.empty() && video.empty()) return MclErrorOutputFile;
  // Sound always goes into the video's file; two different names cannot be honoured.
  if (videoSource && audioSource && !video.empty() && !audio.empty() && video != audio)
    return MclErrorArgument;
  // Writing the rate test as a negation also rejects NaN.
  if (settings.width <= 0 || settings.height <= 0 || !(settings.frameRate > 0)) return MclErrorArgument;
  // The video codec is checked only when there is a video source.
  if (videoSource && videoCodecOf(settings.videoCodec) == AV_CODEC_ID_NONE) return MclErrorVideoCodec;
  return MclOk;
}

// Without an error callback the action stays at abort, so the item counts as fatal.
bool Converter::mayContinue(MclHandle self, int code, const std::string& message) {
  int action = MclActionAbort;
  if (errorFunc) errorFunc(self, code, message.c_str(), action);
  return action == MclActionContinue;
}

int Converter::convert(MclHandle self) {
  int result = validate();
  if (result != MclOk) {
    // Validation errors are reported, but the callback's answer does not change the result.
    mayContinue(self, result, "invalid conversion settings");
    return result;
  }
  OutputSettings target = settings;
  // The one output file: the video's name, or the sound's when there is no video.
  const std::string& preferred = videoSource ? settings.videoFileName : settings.audioFileName;
  // For example, with a video source, an empty video name and an audio name of a.avi, the output
  // is a.avi.
  target.videoFileName = preferred.empty() ? (videoSource ? settings.audioFileName : settings.videoFileName) : preferred;
  std::unique_ptr<MediaSink> sink = createSink(target, videoSource != nullptr, audioSource != nullptr);
  if (!sink) return MclErrorFileFormat;
  // Encoding runs beside the sources: the next frame is made while this one is encoded.
  sink = createAsyncSink(std::move(sink));
  result = sink->open();
  if (result != MclOk) {
    mayContinue(self, result, sink->lastError());
    return result;
  }

  // Reset on every run, so the same converter can convert again.
  videoSeconds_ = audioSeconds_ = 0;
  emittedFrames_ = 0;
  videoDone_ = !videoSource;
  audioDone_ = !audioSource;
  videoSkipped_ = audioSkipped_ = false;
  audioFile_.reset();

  try {
    while (!(videoDone_ && audioDone_)) {
      // Checked on every turn because any callback may free the converter. The loop then returns
      // at once.
      if (!handles().get<Converter>(self)) {  // freed by a callback
        sink->abort();
        return MclErrorHandle;
      }
      // Ask the source that is behind; after a skip give the other one a turn.
      bool askVideo;
      if (videoDone_) askVideo = false;
      else if (audioDone_) askVideo = true;
      else {
        // The source that is behind is asked, and a tie goes to video; for example, video at 0.4 s
        // and audio at 0.5 s ask video. A source that has just skipped yields its turn, so a
        // skipping source cannot hold the loop while the other waits.
        askVideo = videoSeconds_ <= audioSeconds_;
        if (askVideo && videoSkipped_) askVideo = false;
        else if (!askVideo && audioSkipped_) askVideo = true;
      }
      result = askVideo ? pullVideo(self, *sink) : pullAudio(self, *sink);
      if (result != MclOk) {
        sink->abort();
        return result;
      }
      if (progress) progress(self, videoSeconds_, audioSeconds_);
    }
  } catch (const std::bad_alloc&) {
    sink->abort();
    return MclErrorInternal;
  } catch (...) {
    // A callback's own exception goes back to the caller, without a half-written file.
    inSourceCall = false;
    sink->abort();
    throw;
  }
  // A failed finish is reported and the sink aborted. The callback's answer does not change the
  // returned result.
  result = sink->finish();
  if (result != MclOk) {
    mayContinue(self, result, sink->lastError());
    sink->abort();
  }
  return result;
}

int Converter::pullVideo(MclHandle self, MediaSink& sink) {
  // The answer is reset before each call, so a callback that sets nothing leaves None, which is
  // handled like Skip.
  answer = SourceAnswer{};
  inSourceCall = true;
  videoSource(self);
  inSourceCall = false;
  videoSkipped_ = false;
  switch (answer.kind) {
    case Answer::Finished:
      videoDone_ = true;
      return sink.endVideo();
    case Answer::None:
    case Answer::Skip:
      videoSkipped_ = true;
      return MclOk;
    case Answer::Image:
      break;
    default:
      // Samples and File are answers for sound, so they do not fit here.
      return mayContinue(self, MclErrorSourceAnswer, "sound answered to a video request") ? MclOk
                                                                                          : MclErrorSourceAnswer;
  }
  MclHandle handle = answer.image;
  // The observer gets the handle before it is looked up.
  if (videoFunc) videoFunc(self, handle);
  Image* image = handles().get<Image>(handle);
  if (!image || image->empty())
    return mayContinue(self, MclErrorSourceAnswer, "the video source gave no image") ? MclOk : MclErrorSourceAnswer;

  const double outputRate = sink.frameRate();
  // A frame lasts 1 over the rate the source gave, or 1 over the output rate when the source gave
  // none.
  const double duration = 1.0 / (answer.frameRate > 0 ? answer.frameRate : outputRate);
  int count = 1;
  if (settings.keepDuration) {
    // The output frame count follows the summed source time, so each frame is
    // repeated or dropped to keep the source's timing at the output rate.
    videoSeconds_ += duration;
    // For example, a 10 fps source into 25 fps output: the first frame gives 0.1 s, llround(2.5)
    // is 3, so count is 3; the second gives 0.2 s, target 5, so count is 2. A 50 fps source gives
    // counts of 1 then 0, so every other frame is dropped.
    std::int64_t target = std::llround(videoSeconds_ * outputRate);
    count = static_cast<int>(std::max<std::int64_t>(0, target - emittedFrames_));
  } else {
    // Without keepDuration, each image becomes one output frame and advances the time by one
    // output frame.
    videoSeconds_ += 1.0 / outputRate;
  }
  // A dropped frame still counts toward videoSeconds_.
  if (count == 0) return MclOk;

  const Image* picture = image;
  // Scaling happens here only when the sink does not scale pictures itself. scaled_ is reused and
  // is resized only when the output size changes, and its depth follows the source image.
  if (!sink.scalesPictures() && (image->width != settings.width || image->height != settings.height)) {
    if (scaled_.width != settings.width || scaled_.height != settings.height)
      scaled_.resize(settings.width, settings.height, image->bitsPerPixel);
    scaled_.bitsPerPixel = image->bitsPerPixel;
    if (!resampler_.resample(*image, scaled_)) return MclErrorInternal;
    picture = &scaled_;
  }
  int result = sink.writeVideo(*picture, count);
  // After a failed write that the callback lets pass, the frames are not added to emittedFrames_.
  if (result != MclOk) return mayContinue(self, result, sink.lastError()) ? MclOk : result;
  emittedFrames_ += count;
  return MclOk;
}

int Converter::feedAudio(MclHandle self, MediaSink& sink, std::vector<std::int16_t>& samples, int rate,
                         int channels) {
  // Values left over after dividing by channels are ignored.
  const int frames = static_cast<int>(samples.size() / static_cast<std::size_t>(channels));
  if (frames == 0) return MclOk;
  if (audioFunc) audioFunc(self, samples.data(), frames);
  // The time moves on even when the write that follows fails and the callback lets it pass.
  audioSeconds_ += static_cast<double>(frames) / rate;
  int result = sink.writeAudio(samples.data(), frames, rate, channels);
  if (result != MclOk) return mayContinue(self, result, sink.lastError()) ? MclOk : result;
  return MclOk;
}

int Converter::pullAudio(MclHandle self, MediaSink& sink) {
  // An audio file answer is read about a second a turn before the source is asked again.
  if (audioFile_) {
    // When no piece is left, the reader is dropped and the source is asked for its next answer.
    if (audioFile_->read(audioBuffer_))
      return feedAudio(self, sink, audioBuffer_, audioFile_->sampleRate(), audioFile_->channels());
    audioFile_.reset();
  }
  answer = SourceAnswer{};
  inSourceCall = true;
  audioSource(self);
  inSourceCall = false;
  audioSkipped_ = false;
  switch (answer.kind) {
    case Answer::Finished:
      audioDone_ = true;
      return MclOk;
    case Answer::None:
    case Answer::Skip:
      audioSkipped_ = true;
      return MclOk;
    case Answer::Samples: {
      const std::size_t count = static_cast<std::size_t>(answer.sampleFrames) * answer.channels;
      audioBuffer_.resize(count);
      if (answer.bitsPerSample == 16) {
        const auto* in = static_cast<const std::int16_t*>(answer.samples);
        std::copy(in, in + count, audioBuffer_.begin());
      } else {
        const auto* in = static_cast<const std::uint8_t*>(answer.samples);
        // Unsigned 8-bit becomes signed 16-bit: 255 gives 32512, 128 gives 0 and 0 gives -32768.
        for (std::size_t i = 0; i < count; ++i) audioBuffer_[i] = static_cast<std::int16_t>((in[i] - 128) << 8);
      }
      return feedAudio(self, sink, audioBuffer_, answer.sampleRate, answer.channels);
    }
    case Answer::File: {
      std::string error;
      audioFile_ = std::make_unique<AudioFileReader>();
      // The first piece is read at once, so a file that opens but holds no sound fails here as
      // well.
      if (!audioFile_->open(answer.file, error) || !audioFile_->read(audioBuffer_)) {
        audioFile_.reset();
        if (error.empty()) error = "no decodable sound in " + answer.file;
        if (mayContinue(self, MclErrorAudioFile, error)) return MclOk;
        return MclErrorAudioFile;
      }
      return feedAudio(self, sink, audioBuffer_, audioFile_->sampleRate(), audioFile_->channels());
    }
    default:
      return mayContinue(self, MclErrorSourceAnswer, "an image answered to a sound request") ? MclOk
                                                                                            : MclErrorSourceAnswer;
  }
}

// Part 1 or lower keeps the name. Part 3 of dir/movie.avi gives dir/movie_3.avi.
std::string splitPartName(const std::string& fileName, int part) {
  if (part <= 1) return fileName;
  std::filesystem::path path(fileName);
  std::filesystem::path name = path.stem();
  name += "_" + std::to_string(part);
  name += path.extension();
  return (path.parent_path() / name).string();
}

std::unique_ptr<MediaSink> createSink(const OutputSettings& settings, bool hasVideo, bool hasAudio) {
  // FLIC holds only video, so a run without video gets no sink, which convert reports as
  // MclErrorFileFormat.
  if (settings.fileFormat == MclFormatFLC) return hasVideo ? createFlicSink(settings) : nullptr;
  return createFfmpegSink(settings, hasVideo, hasAudio);
}

}  // namespace mcl
