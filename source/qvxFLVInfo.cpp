#include "source/qvxFLVInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include "source/qvxSWFStreamReader.h"

namespace rwt {

namespace {

// FFmpeg logs to stderr by default; no command may write to the console, so
// its messages are silenced for the time of a probe.
class QuietFFmpegLog {
 public:
  QuietFFmpegLog() : level_(av_log_get_level()) { av_log_set_level(AV_LOG_QUIET); }
  ~QuietFFmpegLog() { av_log_set_level(level_); }
  QuietFFmpegLog(const QuietFFmpegLog&) = delete;
  QuietFFmpegLog& operator=(const QuietFFmpegLog&) = delete;

 private:
  int level_;
};

}  // namespace

TqvxFLVInfo::~TqvxFLVInfo() {
  if (format_ != nullptr) avformat_close_input(&format_);
}

bool TqvxFLVInfo::Probe(const std::string& source) {
  QuietFFmpegLog quiet;
  if (format_ != nullptr) avformat_close_input(&format_);

  // Only local files, and only the FLV and MP4-family demuxers: a file that
  // merely carries the extension must not make FFmpeg follow a playlist or a
  // concat list to other files or addresses.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", "flv,live_flv,mov,mp4,m4a,3gp,3g2,mj2", 0);
  std::string url = "file:" + SplitSourcePath(source);
  int opened = avformat_open_input(&format_, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened != 0) {
    format_ = nullptr;
    return false;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) return false;

  duration_ = format_->duration == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(format_->duration) / 1000000.0;
  int64_t size = format_->pb != nullptr ? avio_size(format_->pb) : 0;
  fileSize_ = static_cast<int32_t>(static_cast<uint32_t>(size < 0 ? 0 : size));

  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVCodecParameters* codec = format_->streams[i]->codecpar;
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
      audioStream_ = static_cast<int>(i);
    } else if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
      videoStream_ = static_cast<int>(i);
      videoVersion_ = codec->codec_id == AV_CODEC_ID_FLV1 ? 1 : 2;
      videoWidth_ = codec->width;
      videoHeight_ = codec->height;
    }
  }
  return true;
}

void TqvxFLVInfo::Fill(const std::string& source, TqvxFlashFileInfo& info) const {
  info.FileName = SplitSourcePath(source);
  info.FileVars = SplitSourceVars(source);
  info.FileSize = fileSize_;
  info.FileFormat = skFLV;
  info.Version = videoVersion_;
  info.Width = videoWidth_;
  info.Height = videoHeight_;
  info.FPS = kFrameRate;
  info.FramesCount = kFramesCount;
  info.Duration = duration_;
}

}  // namespace rwt
