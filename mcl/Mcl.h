#pragma once
// The media-conversion library: converters that pull pictures and sound
// through callbacks and encode them to video files, image and text
// primitives, image files and codec lists. Every object is reached through a
// 32-bit handle; 0 is never a valid handle. Calls that return int answer 0 on
// success and one of the MclResult codes otherwise.
#include <cstdint>
#include <string>
#include <vector>

using MclHandle = std::uint32_t;

// Result codes of the int-returning calls and of MclConvert.
enum MclResult : int {
  MclOk = 0,
  MclErrorHandle = 1,          // unknown or wrong kind of handle
  MclErrorArgument = 2,        // a value out of range (zero size, negative rate, ...)
  MclErrorFileFormat = 3,      // unknown file format or preset
  MclErrorVideoCodec = 4,      // unknown video codec, or not usable in this format
  MclErrorAudioCodec = 5,      // unknown audio codec, or not usable in this format
  MclErrorOutputFile = 6,      // the target cannot be created or written
  MclErrorVideoEncode = 7,     // the video encoder failed
  MclErrorAudioEncode = 8,     // the audio encoder failed
  MclErrorAudioFile = 9,       // an audio file handed by a source cannot be decoded
  MclErrorNoSource = 10,       // MclConvert without any source callback or file name
  MclErrorSourceAnswer = 11,   // a source callback gave an invalid answer
  MclErrorImageFile = 12,      // an image file cannot be read or written
  MclErrorText = 13,           // no usable font
  MclErrorInternal = 14,       // a failure of the underlying libraries
};

// File formats (MclVideoSetFileFormat); the numbers are the library's own.
enum MclFileFormat : int {
  MclFormatFLC = 5,   // Autodesk FLIC (FLC), 8-bit palette, no sound
  MclFormatAVI = 6,
  MclFormatHAV = 7,   // Matroska with FFV1 (alpha kept) and 16-bit PCM, named .hav
  MclFormatMPG = 11,  // MPEG-1/2 program stream
  MclFormatMP4 = 22,  // H.264 + AAC
  MclFormatWMV = 25,  // WMV2 + WMA2 in ASF
  MclFormatOGV = 27,  // Theora + Vorbis in Ogg
};

// Format presets (MclSetFormatPreset); the TV standard argument is 1 NTSC, 0 PAL.
//   0 MPG  VCD:  MPEG-1 352x240 29.97 / 352x288 25, 1150 kbit/s, MP2 44.1 kHz 224 kbit/s
//   1 MPG  SVCD: MPEG-2 480x480 29.97 / 480x576 25, 2500 kbit/s, MP2 44.1 kHz 224 kbit/s
//   2 MPG  DVD:  MPEG-2 720x480 29.97 / 720x576 25, 6000 kbit/s (max 9000), AC-3 48 kHz 448 kbit/s
//   3 AVI  MPEG-4 ASP ("XVID") + MP3 128 kbit/s
//   4 AVI  Motion JPEG ("MJPG") + 16-bit PCM
//   5 MPG  MPEG-1 640x480, 4000 kbit/s, MP2 192 kbit/s
//   6 MPG  MPEG-2 640x480, 6000 kbit/s, MP2 192 kbit/s
//   7 MP4  H.264 + AAC 128 kbit/s, 1500 kbit/s
//   8 WMV  WMV2 + WMA2 128 kbit/s, 1500 kbit/s
// Presets 3, 4, 7 and 8 default to 320x240 at 29.97 (NTSC) or 25 (PAL) frames a
// second; the caller normally sets its own frame size and rate afterwards.

// ---------------------------------------------------------------- converter

MclHandle MclCreate();
void MclFree(MclHandle converter);
void MclSetUserData(MclHandle converter, void* userData);
void* MclGetUserData(MclHandle converter);

// Callbacks, all called on the thread that runs MclConvert.
using MclSourceCallback = void (*)(MclHandle converter);  // answer with one MclSource* call
using MclVideoFunc = void (*)(MclHandle converter, MclHandle image);  // may resample the image
using MclAudioFunc = void (*)(MclHandle converter, std::int16_t* samples, int sampleFrames);
using MclProgressFunc = void (*)(MclHandle converter, double videoSeconds, double audioSeconds);
// Called for every error of a conversion; set action to 4 to abort (the
// conversion ends with that error's code), 1 to go on where the error allows
// it (a frame or an audio file is then left out). Other actions abort.
using MclErrorFunc = void (*)(MclHandle converter, int code, const char* message, int& action);

enum MclErrorAction : int { MclActionContinue = 1, MclActionAbort = 4 };

void MclAssignVideoSource(MclHandle converter, MclSourceCallback callback);
void MclAssignAudioSource(MclHandle converter, MclSourceCallback callback);
void MclAssignVideoFunc(MclHandle converter, MclVideoFunc callback);
void MclAssignAudioFunc(MclHandle converter, MclAudioFunc callback);
void MclAssignProgress(MclHandle converter, MclProgressFunc callback);
void MclAssignError(MclHandle converter, MclErrorFunc callback);

// Answers inside a source callback, one per call.
// Video: MclSourceSetImage then MclSourceSetFrameRate (that frame's own rate).
int MclSourceSetImage(MclHandle converter, MclHandle image);
int MclSourceSetFrameRate(MclHandle converter, double framesPerSecond);
// Audio: interleaved samples; the memory must stay valid until the next request.
int MclSourceSetSamples(MclHandle converter, const void* samples, int sampleFrames, int sampleRate,
                        int channels, int bitsPerSample);
// Audio: a whole audio file (any file FFmpeg decodes).
int MclSourceSetFile(MclHandle converter, const std::string& audioFile);
int MclSourceSkip(MclHandle converter);      // nothing now, ask again later
int MclSourceFinished(MclHandle converter);  // this source has ended

// Runs the whole conversion and returns its result (0 on success). The
// callbacks run on the calling thread; encoding and writing run on a worker
// thread of the converter meanwhile (images and samples are copied when
// handed over). On failure the output files of this conversion are removed;
// an exception thrown by a callback removes them too and passes on.
int MclConvert(MclHandle converter);

// Settings, before MclConvert. The audio goes into the video file when both
// names are the same (or one of them is empty).
int MclVideoSetFileName(MclHandle converter, const std::string& fileName);
int MclAudioSetFileName(MclHandle converter, const std::string& fileName);
int MclVideoSetFileFormat(MclHandle converter, int fileFormat);  // MclFileFormat; resets codecs
int MclSetFormatPreset(MclHandle converter, int preset, int tvStandard);
// The four-character code, little-endian ('D','I','B',' ' is 0x20424944).
// For MPG targets the number of an MPEG preset (0, 1, 2, 5, 6) is taken as well.
int MclVideoSetCodec(MclHandle converter, std::uint32_t codec);
int MclVideoSetFormat(MclHandle converter, int width, int height, int bitsPerPixel);  // 24 or 32
int MclVideoSetFrameRate(MclHandle converter, double framesPerSecond);
int MclVideoSetKeyFrameRate(MclHandle converter, int framesBetweenKeyFrames);  // 0: encoder's choice
int MclVideoSetBitRate(MclHandle converter, std::int32_t rate, std::int32_t minRate,
                       std::int32_t maxRate);  // kbit/s; 0 rate: quality-driven
int MclVideoSetQuality(MclHandle converter, double quality);   // percent, 0 to 100
// Display aspect: 1 1:1, 2 4:3, 3 16:9, 4 2.21:1. VCD, SVCD and DVD know only
// 4:3 and 16:9: there 3 gives 16:9 and every other code 4:3 (also unset).
int MclVideoSetAspectRatio(MclHandle converter, int aspect);
// On: the output has the set frame rate and lasts the sum of the source
// frames' durations (frames repeated or dropped). Off: one output frame per
// source frame.
int MclVideoSetKeepDuration(MclHandle converter, bool keep);
int MclAudioSetCodec(MclHandle converter, std::int32_t waveFormatTag);  // 1 PCM, 17 IMA ADPCM, 85 MP3, ...
int MclAudioSetFormat(MclHandle converter, int sampleRate, int channels, int bitsPerSample);
// A rate the encoder refuses falls back to the encoder's own default.
int MclAudioSetBitRate(MclHandle converter, int kbitPerSecond);
int MclAudioSetTruncateToVideo(MclHandle converter, bool truncate);
// Starts a new file once the current one reaches this many bytes; the
// following files are named name_2.ext, name_3.ext, ... 0 never splits.
int MclSetSplitting(MclHandle converter, double bytes);

// Getters: the values in effect (after a preset, file format or codec call).
std::int32_t MclVideoGetCodec(MclHandle converter);
std::string MclVideoGetCodecName(MclHandle converter);
void MclVideoGetBitRate(MclHandle converter, std::int32_t& rate, std::int32_t& minRate,
                        std::int32_t& maxRate);
double MclVideoGetQuality(MclHandle converter);
void MclVideoGetFormat(MclHandle converter, std::int32_t& width, std::int32_t& height,
                       std::int32_t& bitsPerPixel);
double MclVideoGetFrameRate(MclHandle converter);
std::int32_t MclAudioGetCodec(MclHandle converter);
std::string MclAudioGetCodecName(MclHandle converter);
int MclVideoGetFileFormat(MclHandle converter);
std::string MclFileFormatExtension(int fileFormat);  // ".avi", ...; empty when unknown

// ---------------------------------------------------------------- codec lists

// The video codecs of a file format for a frame size and depth. An entry is
// usable when its encoder exists here and the container accepts it at that
// size and depth. AVI, WMV, MP4 and OGV entries carry four-character codes;
// MPG entries carry MPEG preset numbers 0 to 4 as the MPG target names them.
MclHandle MclCodecsVideoCreate(int fileFormat, int width, int height, int bitsPerPixel);
int MclCodecsGetCount(MclHandle codecs);
int MclCodecsGetInfo(MclHandle codecs, int index, std::int32_t& codecId, std::string& name,
                     bool& usable);
void MclCodecsFree(MclHandle codecs);

// ---------------------------------------------------------------- images

// Colour values are 0x00BBGGRR.
std::uint32_t MclRGB(int red, int green, int blue);

// A plain device-independent bitmap: 24- or 32-bit pixels, blue-green-red(-alpha),
// rows top-down, each row padded to a multiple of 4 bytes.
struct MclBitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  std::vector<std::uint8_t> pixels;
  int stride() const { return ((width * (bitsPerPixel / 8)) + 3) & ~3; }
  void resize(int w, int h, int bits) {
    width = w, height = h, bitsPerPixel = bits;
    pixels.assign(static_cast<std::size_t>(stride()) * static_cast<std::size_t>(h), 0);
  }
};

// Images hold 32-bit BGRA pixels; a 24-bit image keeps every alpha at 255.
// Sizes go up to 16384 x 16384.
MclHandle MclImgCreate(int width, int height, int bitsPerPixel);  // 0 x 0 gives an empty image
void MclImgFree(MclHandle image);
int MclImgRedim(MclHandle image, int width, int height, int bitsPerPixel);  // content cleared
int MclImgClear(MclHandle image, std::uint32_t colour);  // alpha 255
// Draws source over destination at (x, y), clipped, honouring the source's alpha
// when it has 32 bits. An empty source draws nothing.
int MclImgInsert(MclHandle destination, MclHandle source, int x, int y);
int MclImgGetInfo(MclHandle image, std::int32_t& width, std::int32_t& height,
                  std::int32_t& bitsPerPixel);
int MclImgResample(MclHandle image, int width, int height);  // bicubic
MclHandle MclDIBToImg(const MclBitmap& bitmap);  // a new image of the bitmap's size and depth
// Copies a bitmap into an existing image, which takes the bitmap's size and
// depth (a frame image reused for every frame of a conversion).
int MclImgFromDIB(MclHandle image, const MclBitmap& bitmap);
int MclImgToDIB(MclHandle image, MclBitmap& bitmap);  // bitmap becomes a copy at the image's depth
void MclReleaseDIB(MclBitmap& bitmap);                // frees the bitmap's pixels
// Copies the image into the bitmap at (x, y), clipped; with a 32-bit bitmap
// the alpha bytes are copied too.
int MclImgShow(MclHandle image, MclBitmap& bitmap, int x, int y);

// First picture of any file FFmpeg decodes, into the image (32 bits when the
// file has alpha, else 24). Returns 0 on success.
int MclSimpleReadFirstImage(MclHandle image, const std::string& fileName);
// Writes the image; the format follows the extension: .jpg/.jpeg .bmp .gif
// .pcx .tif/.tiff .tga .png. colours: reserved (pass 2147483647); quality:
// JPEG quality 0 to 100, 2147483647.0 for the default (85).
int MclSimpleWriteImage(MclHandle image, const std::string& fileName, std::int32_t colours,
                        double quality);

// ---------------------------------------------------------------- text

enum MclFontStyle : int { MclStyleBold = 1, MclStyleItalic = 2, MclStyleUnderline = 4, MclStyleStrikeOut = 8 };

MclHandle MclTextCreate();
void MclTextFree(MclHandle text);
// Font family name (looked up through fontconfig, a default sans font when
// absent), size in points at 96 dpi, MclFontStyle bits, antialias (non-zero on).
int MclTextSetFont(MclHandle text, const std::string& fontName, int size, int style, int antialias);
// Shadow: mode 0 none, any other mode a copy in the shadow colour offset by (dx, dy).
int MclTextShadow(MclHandle text, int mode, int dx, int dy);
// Text colour, shadow colour, background colour; transparent true (-1) leaves
// the background untouched.
int MclTextSetColor(MclHandle text, std::uint32_t colour, std::uint32_t shadowColour,
                    std::uint32_t backgroundColour, int transparent);
// Size of the drawn text, shadow included.
int MclTextGetExtents(MclHandle text, const std::string& utf8, std::int32_t& width,
                      std::int32_t& height);
// Draws the text with its top-left corner at (x, y).
int MclImgText(MclHandle image, MclHandle text, int x, int y, const std::string& utf8);
