/*
 * Flattens a task's settings into depth-tagged summary rows in a fixed order. Groups sit at depths
 * 0 and 1, and values sit one level below their group. Each row's depth is at most one more than
 * the previous row's, which is the rule ShowSummary needs to nest them. Values are formatted by
 * the ...Text helpers and by the local size and point helpers.
 */
#include "ui/SettingsSummary.h"

namespace rwt {

namespace {

// Collects rows in insertion order, which is also the display order.
class Rows {
 public:
  // A group row shows its label in brackets, such as "[Video Settings]". Only the two top-level
  // groups are bold.
  void group(int depth, const std::string& label, bool bold = false) {
    rows_.push_back({depth, "[" + label + "]", bold});
  }
  // A value row is never bold. The label "Codec Name" with the text "x" gives "[Codec Name] = x",
  // with the text appended as given.
  void value(int depth, const std::string& label, const std::string& text) {
    rows_.push_back({depth, "[" + label + "] = " + text, false});
  }
  // Moves the rows out and leaves rows_ moved-from, so call it once, at the end.
  std::vector<SummaryRow> take() { return std::move(rows_); }

 private:
  std::vector<SummaryRow> rows_;
};

// Formats a size; for example, width 640 and height 480 give "640 x 480 Pixels", each number
// rendered by IntegerText.
std::string size(int64_t width, int64_t height) {
  return IntegerText(width) + " x " + IntegerText(height) + " Pixels";
}

// Formats a position; for example, left 10 and top 20 give "(10, 20)".
std::string point(int64_t left, int64_t top) { return "(" + IntegerText(left) + ", " + IntegerText(top) + ")"; }

}  // namespace

// Produces the source group at depth 0 with eight values at depth 1. It then produces the target
// group at depth 0, with three subgroups at depth 1 whose values sit at depth 2.
std::vector<SummaryRow> SettingsSummaryRows(const TqvxReelwrightSettings& s) {
  Rows r;
  const TqvxFlashFileInfo& src = s.Source;
  r.group(0, "Source File Information", true);
  r.value(1, "File Name", FileText(src.FileName));
  r.value(1, "File Size", IntegerText(src.FileSize) + " Bytes");
  r.value(1, "File Format", SourceKindText(src.FileFormat));
  r.value(1, "File Version", IntegerText(src.Version));
  r.value(1, "Width x Height", size(src.Width, src.Height));
  r.value(1, "FPS", FloatText(src.FPS));
  r.value(1, "Frames Count", IntegerText(src.FramesCount));
  r.value(1, "Duration", FloatText(src.Duration));

  r.group(0, "Target Settings", true);
  r.group(1, "General Settings");
  // Joins the file name and its folder with "@" into a single row.
  r.value(2, "Target File", s.TargetFileName + "@" + s.TargetFilePath);
  r.value(2, "Target File Format", TargetFormatText(s.TargetFileFormat));
  r.value(2, "Is Transparent?", BooleanText(s.IsTransparent));
  r.value(2, "Captur Mode", CaptureModeText(s.CaptureMode));
  r.value(2, "Sequence Mode", SequenceModeText(s.SequenceMode));
  r.value(2, "Duration of Waiting Forward", FloatText(s.DurationOfWaitingForward) + " Seconds");
  r.value(2, "FSCommand_Capture_Start", s.FSCommand_Capture_Start);
  r.value(2, "FSCommand_Capture_Pause", s.FSCommand_Capture_Pause);
  r.value(2, "FSCommand_Capture_Resume", s.FSCommand_Capture_Resume);
  r.value(2, "FSCommand_Capture_Stop", s.FSCommand_Capture_Stop);
  r.value(2, "Frame Number of Start Converting", IntegerText(s.FrameNumberOfStartConverting) + " Frame");
  r.value(2, "Duration of Waiting to Convert", FloatText(s.DurationBeforeStartConverting) + " Seconds");
  r.value(2, "Frame Number of Stop Converting", IntegerText(s.FrameNumberOfStopConverting) + " Frame");
  r.value(2, "Duration of Converting", FloatText(s.DurationOfConverting) + " Seconds");

  const TqvxVideoSettings& v = s.Video;
  r.group(1, "Video Settings");
  r.value(2, "Is Video Included?", BooleanText(v.IsVideoIncluded));
  // Shows the background colour as one plain integer, without splitting it into components.
  r.value(2, "Stage Background Color", IntegerText(v.StageBackgroundColor));
  r.value(2, "Stage Width x Height", size(v.StageWidth, v.StageHeight));
  r.value(2, "Is Frame Cropped?", BooleanText(v.IsFrameCropped));
  // Lists the crop region in the order left, top, width, height.
  r.value(2, "Cropped Region", "(" + IntegerText(v.CropLeft) + ", " + IntegerText(v.CropTop) + ", " +
                                   IntegerText(v.CropWidth) + ", " + IntegerText(v.CropHeight) + ")");
  r.value(2, "Is WaterMark Included?", BooleanText(v.IsWaterMarkIncluded));
  r.value(2, "WaterMark Image File Name", FileText(v.WaterMarkImageFileName));
  r.value(2, "WaterMark Image Position", PositionText(v.WaterMarkImagePosition));
  r.value(2, "Customizing WaterMark Image Position", point(v.WaterMarkImageLeft, v.WaterMarkImageTop));
  r.value(2, "WaterMark Text", v.WaterMarkText);
  r.value(2, "WaterMark Text Position", PositionText(v.WaterMarkTextPosition));
  r.value(2, "Customizing WaterMark Text Position", point(v.WaterMarkTextLeft, v.WaterMarkTextTop));
  r.value(2, "Codec ID", IntegerText(v.CodecID));
  r.value(2, "Codec Name", v.CodecName);
  r.value(2, "Width x Height", size(v.Width, v.Height));
  r.value(2, "Aspect Ratio Mode", AspectRatioModeText(v.AspectRatioMode));
  r.value(2, "FPS", FloatText(v.FPS));
  r.value(2, "Key FPS", FloatText(v.KeyFPS));
  r.value(2, "TV Standard", TVStandardText(v.TVStandard));
  r.value(2, "Bitrate", IntegerText(v.Bitrate) + "K Hz");
  r.value(2, "MinBitrate", IntegerText(v.MinBitrate) + "K Hz");
  r.value(2, "MaxBitrate", IntegerText(v.MaxBitrate) + "K Hz");
  r.value(2, "Quality", FloatText(v.Quality) + "%");

  const TqvxAudioSettings& a = s.Audio;
  r.group(1, "Audio Settings");
  r.value(2, "Is Audio Included?", BooleanText(a.IsAudioIncluded));
  r.value(2, "Is External Audio File Used?", BooleanText(a.IsExternalAudioFileUsed));
  r.value(2, "External Audio File Name", FileText(a.ExternalAudioFileName));
  r.value(2, "Is Audio Ripped?", BooleanText(a.IsAudioRipped));
  r.value(2, "Ripped Audio File Name", FileText(a.RippedAudioFileName));
  r.value(2, "Is Mute While Converting?", BooleanText(a.IsMuteWhileConverting));
  r.value(2, "Codec ID", IntegerText(a.CodecID));
  r.value(2, "Codec Name", a.CodecName);
  r.value(2, "SampleRate", SampleRateText(a.SampleRate));
  r.value(2, "Channels", ChannelsText(a.Channels));
  r.value(2, "SampleBits", SampleBitsText(a.SampleBits));
  r.value(2, "BitRate", AudioBitRateText(a.BitRate));
  return r.take();
}

}  // namespace rwt
