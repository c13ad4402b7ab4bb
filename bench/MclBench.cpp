// Encoding throughput of the media-conversion library beside plain ffmpeg on
// the same frames and settings: 60 s of 550x400 frames at 24 fps with a
// 1 kHz stereo tone, per format.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "mcl/Mcl.h"

namespace {

// Stage size shared by every drawn frame, the library's video format and the "-s 550x400" given to
// ffmpeg, so both encoders see the same pictures.
constexpr int kWidth = 550;
constexpr int kHeight = 400;
constexpr double kRate = 24.0;
// Frame n of a run shows image n % 48, so the default 1440-frame run cycles through the 48 images
// 30 times.
constexpr int kDistinctFrames = 48;  // frames are drawn once and handed out in turn
constexpr int kBlock = 1837;         // sample frames of sound per video frame (44100 / 24, rounded down)

// One row of the table. A preset of 0 or more picks a library format preset; otherwise fileFormat
// is set and codec, if non-zero, picks the video fourcc. An audioCodec of 0 leaves the audio codec
// unset.
struct BenchCase {
  const char* label;
  const char* extension;
  int preset;         // -1: file format + codec below
  int fileFormat;
  std::uint32_t codec;
  std::int32_t audioCodec;
  const char* ffmpegArguments;  // the same encoding for ffmpeg; empty when ffmpeg cannot write it
};

// Packs four characters with the first in the lowest byte, so "DIB " puts 'D' in bits 0 to 7 and
// the space in bits 24 to 31. The array size 5 counts the terminating zero, so only four-character
// literals fit.
constexpr std::uint32_t fourcc(const char (&c)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3])) << 24;
}

// Rows run in this order. The FLC row has no ffmpeg arguments, so only the library is timed and
// its ffmpeg columns print dashes; its fileFormat 5 also keeps the audio source off in runLibrary.
const BenchCase kCases[] = {
    {"AVI XVID+MP3", ".avi", 3, 0, 0, 0,
     "-c:v mpeg4 -vtag XVID -b:v 1500k -c:a libmp3lame -b:a 128k -f avi"},
    {"AVI DIB+PCM", ".avi", -1, 6, fourcc("DIB "), 1, "-c:v rawvideo -c:a pcm_s16le -f avi"},
    {"AVI H264+PCM", ".avi", -1, 6, fourcc("H264"), 1,
     "-c:v libx264 -b:v 1500k -c:a pcm_s16le -f avi"},
    {"MPG DVD PAL", ".mpeg", 2, 0, 0, 0,
     "-vf scale=720:576:flags=bicubic -r 25 -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835008 -g 15 "
     "-c:a ac3 -b:a 448k -ar 48000 -f dvd -muxrate 10080000 -packetsize 2048"},
    {"MP4 H264+AAC", ".mp4", 7, 0, 0, 0, "-c:v libx264 -b:v 1500k -c:a aac -b:a 128k -f mp4"},
    {"WMV WMV2+WMA2", ".wmv", 8, 0, 0, 0, "-c:v wmv2 -b:v 1500k -c:a wmav2 -b:a 128k -f asf"},
    {"OGV Theora+Vorbis", ".ogv", -1, 27, 0, 0, "-c:v libtheora -b:v 1500k -c:a libvorbis -b:a 128k -f ogg"},
    {"HAV FFV1+PCM", ".hav", -1, 7, 0, 0, "-c:v ffv1 -c:a pcm_s16le -f matroska"},
    {"FLC", ".flc", -1, 5, 0, 0, ""},
};

// images and bitmaps hold the same 48 pictures: images as library handles for videoSource, bitmaps
// as raw rows piped to ffmpeg. main frees the handles at the end.
struct Frames {
  std::vector<MclHandle> images;
  std::vector<MclBitmap> bitmaps;
  std::vector<std::int16_t> tone;  // one second and a block, stereo
};

Frames makeFrames() {
  Frames frames;
  for (int i = 0; i < kDistinctFrames; ++i) {
    MclBitmap bitmap;
    bitmap.resize(kWidth, kHeight, 32);
    // The 40-pixel white bar's left edge walks across the stage: frame 0 at x 0, frame 24 at x
    // 275, frame 47 at x 538 (47 * 550 / 48 = 538 in integers). The x loop clips it at the right
    // edge.
    const int bar = i * kWidth / kDistinctFrames;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // ffmpeg is told these bytes are bgra, so p[0] is blue and p[3] alpha.
        std::uint8_t* p = bitmap.pixels.data() + y * bitmap.stride() + x * 4;
        const bool onBar = x >= bar && x < bar + 40;
        // Off the bar, each channel pattern shifts with i, so consecutive frames differ almost
        // everywhere and the encoders get no still areas.
        p[0] = onBar ? 255 : static_cast<std::uint8_t>((x + i) & 0xFF);
        p[1] = onBar ? 255 : static_cast<std::uint8_t>((y * 2 + i) & 0xFF);
        p[2] = onBar ? 255 : static_cast<std::uint8_t>((x ^ y) & 0xFF);
        p[3] = 255;
      }
    frames.images.push_back(MclDIBToImg(bitmap));
    frames.bitmaps.push_back(std::move(bitmap));
  }
  // (44100 + 1837) * 2 samples: the extra block lets audioSource read a full block from any offset
  // up to 44099 without wrapping.
  frames.tone.resize((44100 + kBlock) * 2);
  for (std::size_t i = 0; i < frames.tone.size() / 2; ++i) {
    // At 44100 Hz a 1 kHz sine repeats every 44.1 samples, so one second holds exactly 1000
    // cycles. Wrapping the offset at 44100 therefore keeps the phase continuous. Both channels get
    // the same value.
    auto v = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000 * i / 44100.0)));
    frames.tone[2 * i] = frames.tone[2 * i + 1] = v;
  }
  return frames;
}

// Progress of one conversion, reached by both source callbacks through the library's user data.
struct Run {
  const Frames* frames;
  int total;
  int videoGiven = 0;
  long samplesGiven = 0;
  long samplesTotal;
};

// Each call hands out the next image in turn. Once total frames have been given it reports the end
// of the source instead.
void videoSource(MclHandle h) {
  auto* run = static_cast<Run*>(MclGetUserData(h));
  if (run->videoGiven >= run->total) {
    MclSourceFinished(h);
    return;
  }
  MclSourceSetImage(h, run->frames->images[run->videoGiven++ % kDistinctFrames]);
  MclSourceSetFrameRate(h, kRate);
}

void audioSource(MclHandle h) {
  auto* run = static_cast<Run*>(MclGetUserData(h));
  if (run->samplesGiven >= run->samplesTotal) {
    MclSourceFinished(h);
    return;
  }
  // The offset wraps within one second of tone. For example, after 24 blocks samplesGiven is
  // 44088, and the next read runs to 45925 of the 45937 sample frames held.
  const long offset = run->samplesGiven % 44100;
  // The last block is cut to what remains, so samplesGiven stops exactly at samplesTotal.
  const int count = static_cast<int>(std::min<long>(kBlock, run->samplesTotal - run->samplesGiven));
  run->samplesGiven += count;
  // Samples are interleaved stereo pairs, hence offset * 2.
  MclSourceSetSamples(h, run->frames->tone.data() + offset * 2, count, 44100, 2, 16);
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor seconds (user + system) of this process or of its finished children.
double cpuSeconds(int who) {
  // RUSAGE_CHILDREN counts only children already waited for. The callers therefore subtract a
  // reading taken before the child from one taken after waitpid or pclose.
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// -1 means not measured. main uses it both as "no best yet" and, through runFfmpeg's Timing{}, as
// a failed ffmpeg run.
struct Timing {
  double wall = -1;
  double cpu = -1;
};

Timing runLibrary(const BenchCase& c, const Frames& frames, int total, const std::string& file, int& result) {
  // samplesTotal is the video length in sample frames: 1440 frames / 24 * 44100 = 2 646 000.
  Run run{&frames, total, 0, 0, static_cast<long>(std::lround(total / kRate * 44100))};
  MclHandle h = MclCreate();
  if (c.preset >= 0) MclSetFormatPreset(h, c.preset, 0);
  else MclVideoSetFileFormat(h, c.fileFormat);
  if (c.codec) MclVideoSetCodec(h, c.codec);
  MclVideoSetFormat(h, kWidth, kHeight, 24);
  MclVideoSetFrameRate(h, kRate);
  if (c.audioCodec) MclAudioSetCodec(h, c.audioCodec);
  MclVideoSetFileName(h, file);
  MclAudioSetFileName(h, file);
  MclVideoSetKeepDuration(h, true);
  MclAudioSetTruncateToVideo(h, true);
  MclSetUserData(h, &run);
  MclAssignVideoSource(h, &videoSource);
  if (c.fileFormat != 5) MclAssignAudioSource(h, &audioSource);
  // The conversion runs in a child process, as ffmpeg does, so that both are
  // measured alike (a fresh process, its processor time from the parent).
  const double cpuStart = cpuSeconds(RUSAGE_CHILDREN);
  auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  // The child runs the whole conversion on its own copy of the handle, images and Run, and exits
  // with MclConvert's result. The parent learns only the low 8 bits of that result.
  if (child == 0) _exit(MclConvert(h));
  int status = 0;
  waitpid(child, &status, 0);
  // A signal-killed child counts as -1. Any non-zero result stops the repeats in main and is
  // printed as the failure.
  result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  Timing timing{seconds(start), cpuSeconds(RUSAGE_CHILDREN) - cpuStart};
  MclFree(h);
  return timing;
}

// Reads the pixel format of the first video stream in the library's file, so ffmpeg encodes to the
// same one. The csv output's trailing newline or comma is trimmed; if ffprobe gives nothing, the
// result is empty and ffmpeg chooses.
std::string pixelFormatOf(const std::string& file) {
  std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 '" + file + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

Timing runFfmpeg(const BenchCase& c, const Frames& frames, int total, const std::string& pixelFormat,
                 const std::string& file) {
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", kWidth, kHeight);
  // Two inputs: raw bgra frames at 24 fps from stdin, and a generated 1 kHz sine of total / 24
  // seconds made stereo with -ac 2. -shortest ends the output at the shorter of the two.
  std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s " + std::string(size) +
                        " -r 24 -i pipe:0 -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=" +
                        std::to_string(total / kRate) + " -ac 2 -shortest " + c.ffmpegArguments +
                        (pixelFormat.empty() ? "" : " -pix_fmt " + pixelFormat) + " '" + file + "'";
  const double cpuStart = cpuSeconds(RUSAGE_CHILDREN);
  auto start = std::chrono::steady_clock::now();
  // The timer already runs here, so writing every frame into the pipe counts, just as the
  // library's time includes pulling frames from the sources.
  FILE* pipe = popen(command.c_str(), "w");
  if (!pipe) return {};
  for (int i = 0; i < total; ++i) {
    const MclBitmap& b = frames.bitmaps[i % kDistinctFrames];
    std::fwrite(b.pixels.data(), 1, b.pixels.size(), pipe);
  }
  // pclose gives ffmpeg's wait status. Anything but 0 returns Timing{}, and main then skips this
  // repeat's ffmpeg figures.
  int status = pclose(pipe);
  Timing timing{seconds(start), cpuSeconds(RUSAGE_CHILDREN) - cpuStart};
  return status == 0 ? timing : Timing{};
}

}  // namespace

// Usage: mcl_bench [--seconds N] [--repeat R] [format label ...]
// (MCL_BENCH_KEEP=1 keeps the written files in the temporary folder.)
int main(int argc, char** argv) {
  double duration = 60.0;
  int repeat = 1;
  std::vector<std::string> only;
  // --seconds and --repeat take the next argument, and --repeat is at least 1. Any other argument
  // selects a row by its exact label, so "MP4 H264+AAC" must arrive as one argument.
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) duration = std::atof(argv[++i]);
    else if (argument == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else only.push_back(argument);
  }
  // For example, the default 60 s gives 1440 frames and --seconds 2.5 gives 60.
  const int total = static_cast<int>(std::lround(duration * kRate));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mcl_bench";
  std::filesystem::create_directories(folder);
  Frames frames = makeFrames();
  std::printf("%d frames of %dx%d at %.0f fps (%.1f s) with a 1 kHz tone; best of %d\n", total, kWidth, kHeight,
              kRate, total / kRate, repeat);
  std::printf("%-20s %9s %9s %9s %9s %9s %9s %8s %8s\n", "format", "mcl wall", "mcl cpu", "mcl fps", "ff wall",
              "ff cpu", "ff fps", "wall x", "cpu x");
  for (const BenchCase& c : kCases) {
    if (!only.empty() && std::find(only.begin(), only.end(), std::string(c.label)) == only.end()) continue;
    const std::string ours = (folder / (std::string("mcl") + c.extension)).string();
    const std::string theirs = (folder / (std::string("ffmpeg") + c.extension)).string();
    // The two runs alternate, so that a burst of load elsewhere hits both alike;
    // the best of the repeats counts.
    Timing mcl, ffmpeg;
    int result = 0;
    std::string pixelFormat;
    for (int r = 0; r < repeat && result == 0; ++r) {
      Timing t = runLibrary(c, frames, total, ours, result);
      if (result != 0) break;
      if (mcl.wall < 0 || t.wall < mcl.wall) mcl.wall = t.wall;
      if (mcl.cpu < 0 || t.cpu < mcl.cpu) mcl.cpu = t.cpu;
      if (!c.ffmpegArguments[0]) continue;
      // Probed once, from the first library output of this format, and reused for every repeat.
      if (pixelFormat.empty()) pixelFormat = pixelFormatOf(ours);
      Timing f = runFfmpeg(c, frames, total, pixelFormat, theirs);
      if (f.wall < 0) continue;
      if (ffmpeg.wall < 0 || f.wall < ffmpeg.wall) ffmpeg.wall = f.wall;
      if (ffmpeg.cpu < 0 || f.cpu < ffmpeg.cpu) ffmpeg.cpu = f.cpu;
    }
    if (result != 0) {
      std::printf("%-20s failed with %d\n", c.label, result);
      continue;
    }
    // The ratio columns divide library time by ffmpeg time, so values above 1 mean the library was
    // slower.
    if (ffmpeg.wall > 0)
      std::printf("%-20s %9.2f %9.2f %9.1f %9.2f %9.2f %9.1f %8.3f %8.3f\n", c.label, mcl.wall, mcl.cpu,
                  total / mcl.wall, ffmpeg.wall, ffmpeg.cpu, total / ffmpeg.wall, mcl.wall / ffmpeg.wall,
                  mcl.cpu / ffmpeg.cpu);
    else
      std::printf("%-20s %9.2f %9.2f %9.1f %9s %9s %9s %8s %8s\n", c.label, mcl.wall, mcl.cpu, total / mcl.wall,
                  "-", "-", "-", "-", "-");
    std::fflush(stdout);
  }
  for (MclHandle image : frames.images) MclImgFree(image);
  // Any value of MCL_BENCH_KEEP, even an empty one, keeps the folder.
  if (!std::getenv("MCL_BENCH_KEEP")) std::filesystem::remove_all(folder);
  return 0;
}
