#pragma once
// Choosing and opening FFmpeg encoders: the encoder for a codec, its pixel
// format, and the frame size it accepts (padded up when the codec needs even
// or aligned sizes).
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mcl {

// Keeps FFmpeg's console output to real errors; called before any use.
void quietFfmpeg();

// The pixel format an encoder gets from 32-bit BGRA pictures.
AVPixelFormat encoderPixelFormat(const AVCodec* encoder, bool keepAlpha);

struct OpenedEncoder {
  AVCodecContext* context = nullptr;  // owned by the caller (avcodec_free_context)
  const AVCodec* encoder = nullptr;
  int width = 0;  // the frame size the encoder accepted, at least the asked size
  int height = 0;
};

// Tries the encoders of a codec (software first) at the asked size and, if
// refused, at sizes padded to multiples of 2, 4, 8 and 16. `configure` fills
// the context (size and pixel format are set before it runs) and may refuse
// an encoder by returning false.
OpenedEncoder openVideoEncoder(AVCodecID codec, int width, int height, bool keepAlpha,
                               const std::function<bool(AVCodecContext*)>& configure);

// The audio encoder we prefer for a codec (LAME for MP3, libvorbis for Vorbis).
const AVCodec* audioEncoderFor(AVCodecID codec);

}  // namespace mcl
