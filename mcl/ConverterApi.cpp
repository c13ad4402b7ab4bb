// The converter calls of Mcl.h: handle lookup and settings.
#include <cmath>

#include "mcl/Converter.h"
#include "mcl/FormatTable.h"
#include "mcl/Handles.h"
#include "mcl/Mcl.h"

using mcl::Converter;

namespace {

// Null when the handle names no converter. Every call in this file treats null as an unknown
// handle.
Converter* converterOf(MclHandle handle) { return mcl::handles().get<Converter>(handle); }

// Runs a settings change on a converter that exists and is not converting.
template <class Change>
int change(MclHandle handle, Change&& apply) {
  // Each lambda checks its own arguments, and its return value is the call's result.
  Converter* converter = converterOf(handle);
  if (!converter) return MclErrorHandle;
  return apply(*converter);
}

// Non-null only while a source callback of this converter is running, so any MclSource call made
// outside one returns MclErrorHandle.
Converter::SourceAnswer* answerOf(MclHandle handle) {
  Converter* converter = converterOf(handle);
  if (!converter || !converter->inSourceCall) return nullptr;
  return &converter->answer;
}

}  // namespace

// The handle table owns the converter until MclFree.
MclHandle MclCreate() { return mcl::handles().add(std::make_unique<Converter>()); }

void MclFree(MclHandle converter) { mcl::handles().remove<Converter>(converter); }

void MclSetUserData(MclHandle converter, void* userData) {
  // The setters without a result ignore an unknown handle.
  if (Converter* c = converterOf(converter)) c->userData = userData;
}

void* MclGetUserData(MclHandle converter) {
  Converter* c = converterOf(converter);
  return c ? c->userData : nullptr;
}

void MclAssignVideoSource(MclHandle converter, MclSourceCallback callback) {
  if (Converter* c = converterOf(converter)) c->videoSource = callback;
}
void MclAssignAudioSource(MclHandle converter, MclSourceCallback callback) {
  if (Converter* c = converterOf(converter)) c->audioSource = callback;
}
void MclAssignVideoFunc(MclHandle converter, MclVideoFunc callback) {
  if (Converter* c = converterOf(converter)) c->videoFunc = callback;
}
void MclAssignAudioFunc(MclHandle converter, MclAudioFunc callback) {
  if (Converter* c = converterOf(converter)) c->audioFunc = callback;
}
void MclAssignProgress(MclHandle converter, MclProgressFunc callback) {
  if (Converter* c = converterOf(converter)) c->progress = callback;
}
void MclAssignError(MclHandle converter, MclErrorFunc callback) {
  if (Converter* c = converterOf(converter)) c->errorFunc = callback;
}

// The image handle is not checked here. pullVideo looks it up after the callback returns.
int MclSourceSetImage(MclHandle converter, MclHandle image) {
  Converter::SourceAnswer* answer = answerOf(converter);
  if (!answer) return MclErrorHandle;
  answer->kind = Converter::Answer::Image;
  answer->image = image;
  return MclOk;
}

// Only the rate is set, not the kind, so it can come before or after MclSourceSetImage in the same
// callback.
int MclSourceSetFrameRate(MclHandle converter, double framesPerSecond) {
  Converter::SourceAnswer* answer = answerOf(converter);
  if (!answer) return MclErrorHandle;
  // Rejects zero, negative numbers, NaN and infinity.
  if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) return MclErrorArgument;
  answer->frameRate = framesPerSecond;
  return MclOk;
}

int MclSourceSetSamples(MclHandle converter, const void* samples, int sampleFrames, int sampleRate,
                        int channels, int bitsPerSample) {
  Converter::SourceAnswer* answer = answerOf(converter);
  if (!answer) return MclErrorHandle;
  // Zero frames with a null pointer is accepted, and feedAudio then writes nothing. Sources may
  // give up to 8 channels.
  if (sampleFrames < 0 || (sampleFrames > 0 && !samples) || sampleRate <= 0 || channels < 1 || channels > 8 ||
      (bitsPerSample != 8 && bitsPerSample != 16))
    return MclErrorArgument;
  answer->kind = Converter::Answer::Samples;
  // The pointer is stored as given. pullAudio copies from it as soon as the callback returns, so
  // the data must last only until then.
  answer->samples = samples;
  answer->sampleFrames = sampleFrames;
  answer->sampleRate = sampleRate;
  answer->channels = channels;
  answer->bitsPerSample = bitsPerSample;
  return MclOk;
}

int MclSourceSetFile(MclHandle converter, const std::string& audioFile) {
  Converter::SourceAnswer* answer = answerOf(converter);
  if (!answer) return MclErrorHandle;
  answer->kind = Converter::Answer::File;
  // The file is opened only after the callback returns, and an open failure is reported as
  // MclErrorAudioFile.
  answer->file = audioFile;
  return MclOk;
}

int MclSourceSkip(MclHandle converter) {
  Converter::SourceAnswer* answer = answerOf(converter);
  if (!answer) return MclErrorHandle;
  // The source is asked again on a later turn, and the other source gets the next one.
  answer->kind = Converter::Answer::Skip;
  return MclOk;
}

int MclSourceFinished(MclHandle converter) {
  Converter::SourceAnswer* answer = answerOf(converter);
  if (!answer) return MclErrorHandle;
  // The source is never asked again during this run.
  answer->kind = Converter::Answer::Finished;
  return MclOk;
}

int MclConvert(MclHandle converter) {
  Converter* c = converterOf(converter);
  if (!c) return MclErrorHandle;
  // The conversion runs on the calling thread, and every callback is made from inside this call.
  return c->convert(converter);
}

int MclVideoSetFileName(MclHandle converter, const std::string& fileName) {
  return change(converter, [&](Converter& c) { c.settings.videoFileName = fileName; return MclOk; });
}

int MclAudioSetFileName(MclHandle converter, const std::string& fileName) {
  return change(converter, [&](Converter& c) { c.settings.audioFileName = fileName; return MclOk; });
}

int MclVideoSetFileFormat(MclHandle converter, int fileFormat) {
  return change(converter, [&](Converter& c) {
    // An unknown format returns MclErrorFileFormat.
    return mcl::applyFileFormat(c.settings, fileFormat) ? MclOk : MclErrorFileFormat;
  });
}

int MclSetFormatPreset(MclHandle converter, int preset, int tvStandard) {
  return change(converter, [&](Converter& c) {
    return mcl::applyPreset(c.settings, preset, tvStandard) ? MclOk : MclErrorFileFormat;
  });
}

int MclVideoSetCodec(MclHandle converter, std::uint32_t codec) {
  return change(converter, [&](Converter& c) {
    return mcl::applyVideoCodec(c.settings, codec) ? MclOk : MclErrorVideoCodec;
  });
}

int MclVideoSetFormat(MclHandle converter, int width, int height, int bitsPerPixel) {
  return change(converter, [&](Converter& c) {
    // Each side may be from 1 to 16384.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return MclErrorArgument;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return MclErrorArgument;
    // VCD, SVCD and DVD keep the standard's frame size; the picture is scaled to it.
    if (!c.settings.fixedPicture) {
      c.settings.width = width;
      c.settings.height = height;
    }
    c.settings.bitsPerPixel = bitsPerPixel;
    return MclOk;
  });
}

int MclVideoSetFrameRate(MclHandle converter, double framesPerSecond) {
  return change(converter, [&](Converter& c) {
    if (!(framesPerSecond > 0) || framesPerSecond > 1000) return MclErrorArgument;
    // Fixed-picture presets keep their frame rate too. The call still returns MclOk.
    if (!c.settings.fixedPicture) c.settings.frameRate = framesPerSecond;
    return MclOk;
  });
}

int MclVideoSetKeyFrameRate(MclHandle converter, int framesBetweenKeyFrames) {
  return change(converter, [&](Converter& c) {
    // 0 is accepted.
    if (framesBetweenKeyFrames < 0) return MclErrorArgument;
    c.settings.keyFrameRate = framesBetweenKeyFrames;
    return MclOk;
  });
}

int MclVideoSetBitRate(MclHandle converter, std::int32_t rate, std::int32_t minRate, std::int32_t maxRate) {
  return change(converter, [&](Converter& c) {
    if (rate < 0 || minRate < 0 || maxRate < 0) return MclErrorArgument;
    c.settings.bitRate = rate;
    c.settings.minBitRate = minRate;
    c.settings.maxBitRate = maxRate;
    return MclOk;
  });
}

int MclVideoSetQuality(MclHandle converter, double quality) {
  return change(converter, [&](Converter& c) {
    // The negated range test rejects NaN as well.
    if (!(quality >= 0 && quality <= 100)) return MclErrorArgument;
    c.settings.quality = quality;
    return MclOk;
  });
}

int MclVideoSetAspectRatio(MclHandle converter, int aspect) {
  return change(converter, [&](Converter& c) {
    // Only the values 1 to 4 are accepted.
    if (aspect < 1 || aspect > 4) return MclErrorArgument;
    c.settings.aspect = aspect;
    return MclOk;
  });
}

int MclVideoSetKeepDuration(MclHandle converter, bool keep) {
  return change(converter, [&](Converter& c) { c.settings.keepDuration = keep; return MclOk; });
}

int MclAudioSetCodec(MclHandle converter, std::int32_t waveFormatTag) {
  return change(converter, [&](Converter& c) {
    return mcl::applyAudioCodec(c.settings, waveFormatTag) ? MclOk : MclErrorAudioCodec;
  });
}

int MclAudioSetFormat(MclHandle converter, int sampleRate, int channels, int bitsPerSample) {
  return change(converter, [&](Converter& c) {
    // The output allows 1 or 2 channels, while sources may give up to 8.
    if (sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > 2 ||
        (bitsPerSample != 8 && bitsPerSample != 16))
      return MclErrorArgument;
    // A fixed audio rate keeps the sample rate, but the channels and depth are still set.
    if (!c.settings.fixedAudioRate) c.settings.sampleRate = sampleRate;
    c.settings.channels = channels;
    c.settings.bitsPerSample = bitsPerSample;
    return MclOk;
  });
}

int MclAudioSetBitRate(MclHandle converter, int kbitPerSecond) {
  return change(converter, [&](Converter& c) {
    if (kbitPerSecond < 0) return MclErrorArgument;
    // The value is in kbit per second and is ignored when the audio rate is fixed.
    if (!c.settings.fixedAudioRate) c.settings.audioBitRate = kbitPerSecond;
    return MclOk;
  });
}

int MclAudioSetTruncateToVideo(MclHandle converter, bool truncate) {
  return change(converter, [&](Converter& c) { c.settings.truncateAudio = truncate; return MclOk; });
}

int MclSetSplitting(MclHandle converter, double bytes) {
  return change(converter, [&](Converter& c) {
    // 0 is accepted, and NaN and negative values are rejected.
    if (!(bytes >= 0)) return MclErrorArgument;
    c.settings.splitBytes = bytes;
    return MclOk;
  });
}

std::int32_t MclVideoGetCodec(MclHandle converter) {
  Converter* c = converterOf(converter);
  // The getters give 0 or an empty string for an unknown handle.
  return c ? static_cast<std::int32_t>(c->settings.videoCodec) : 0;
}

std::string MclVideoGetCodecName(MclHandle converter) {
  Converter* c = converterOf(converter);
  return c ? c->settings.videoCodecName : "";
}

void MclVideoGetBitRate(MclHandle converter, std::int32_t& rate, std::int32_t& minRate, std::int32_t& maxRate) {
  Converter* c = converterOf(converter);
  rate = c ? c->settings.bitRate : 0;
  minRate = c ? c->settings.minBitRate : 0;
  maxRate = c ? c->settings.maxBitRate : 0;
}

double MclVideoGetQuality(MclHandle converter) {
  Converter* c = converterOf(converter);
  return c ? c->settings.quality : 0;
}

void MclVideoGetFormat(MclHandle converter, std::int32_t& width, std::int32_t& height,
                       std::int32_t& bitsPerPixel) {
  Converter* c = converterOf(converter);
  width = c ? c->settings.width : 0;
  height = c ? c->settings.height : 0;
  bitsPerPixel = c ? c->settings.bitsPerPixel : 0;
}

double MclVideoGetFrameRate(MclHandle converter) {
  Converter* c = converterOf(converter);
  return c ? c->settings.frameRate : 0;
}

std::int32_t MclAudioGetCodec(MclHandle converter) {
  Converter* c = converterOf(converter);
  return c ? c->settings.audioCodec : 0;
}

std::string MclAudioGetCodecName(MclHandle converter) {
  Converter* c = converterOf(converter);
  return c ? c->settings.audioCodecName : "";
}

int MclVideoGetFileFormat(MclHandle converter) {
  Converter* c = converterOf(converter);
  return c ? c->settings.fileFormat : 0;
}

// Works without a converter handle.
std::string MclFileFormatExtension(int fileFormat) { return mcl::fileFormatExtension(fileFormat); }
